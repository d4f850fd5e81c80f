# The sources of the readers in InputTable.h, compiled on their own into the input sweep and the
# fuzz targets (they need Qt Core only, not the program's windows).
set(input_sources
    ${PROJECT_SOURCE_DIR}/app/Playlists.cpp
    ${PROJECT_SOURCE_DIR}/platform/IniFile.cpp
    ${PROJECT_SOURCE_DIR}/platform/TerminalTitle.cpp
    ${PROJECT_SOURCE_DIR}/convert/WavLayout.cpp
    ${PROJECT_SOURCE_DIR}/convert/PercentRules.cpp
    ${PROJECT_SOURCE_DIR}/plugins/Progress.cpp
    ${PROJECT_SOURCE_DIR}/plugins/Output.cpp
    ${PROJECT_SOURCE_DIR}/plugins/WavHeader.cpp)

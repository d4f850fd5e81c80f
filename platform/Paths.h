#pragma once

#include <QString>

// The folder of the program's own file, without a trailing "/".
QString ProgramFolder();
// The program's own file.
QString ProgramFile();
// $XDG_CONFIG_HOME/Sonivale/Sonivale.ini (default ~/.config/...).
QString SettingsFilePath();
// $XDG_DATA_HOME (default ~/.local/share).
QString DataHomeFolder();
// $APPDATA/Quillfern/ when APPDATA is set, else $XDG_DATA_HOME/Quillfern/; ends in "/".
QString DataFolderPath();

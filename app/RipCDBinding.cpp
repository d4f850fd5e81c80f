// The rip window's stored values and the controls that show them.
#include "app/StoredSettings.h"
#include "settings/SettingsStore.h"

namespace {

// Kept here until the rip window has its controls: then "OutFormat" goes to its cbFormatSel
// index, "OutDir" to edOutDir, "RefreshCDInfo" to cbCheckDrive, "RipToOneTrack" to
// cbRipOneTrack, "CDDBServ" to cbAddress's text and "CDDBRenFiles" to cbRenameFiles, and
// this copy goes.
RipCDSettings& RipCDValues() {
    static RipCDSettings values;
    return values;
}

} // namespace

void LoadRipCDControls(const RipCDSettings& values) {
    RipCDValues() = values;
}

RipCDSettings RipCDControlValues() {
    return RipCDValues();
}

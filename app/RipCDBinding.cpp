// The rip window's stored values and the controls that show them.
#include "app/StoredSettings.h"
#include "cd/RipCD.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

// Writes the stored values into the rip window's controls, and does nothing while frmRipCD is
// null.
void LoadRipCDControls(const RipCDSettings& values) {
    if (!frmRipCD)
        return;
    // A stored format index outside the selector's range keeps the current selection. For example,
    // 7 in a selector of 5 entries is ignored.
    if (values.OutFormat >= 0 && values.OutFormat < frmRipCD->cbFormatSel->count())
        frmRipCD->cbFormatSel->setCurrentIndex(values.OutFormat);
    frmRipCD->edOutDir->setText(values.OutDir);
    frmRipCD->cbCheckDrive->setChecked(values.RefreshCDInfo);
    frmRipCD->cbRipOneTrack->setChecked(values.RipToOneTrack);
    frmRipCD->cbAddress->setCurrentText(values.CDDBServ);
    frmRipCD->cbRenameFiles->setChecked(values.CDDBRenFiles);
}

// This is the reverse of LoadRipCDControls. With frmRipCD null it returns a default-constructed
// RipCDSettings, and SaveStoredSettings then saves those defaults.
RipCDSettings RipCDControlValues() {
    RipCDSettings values;
    if (!frmRipCD)
        return values;
    values.OutFormat = frmRipCD->cbFormatSel->currentIndex();
    values.OutDir = frmRipCD->edOutDir->text();
    values.RefreshCDInfo = frmRipCD->cbCheckDrive->isChecked();
    values.RipToOneTrack = frmRipCD->cbRipOneTrack->isChecked();
    values.CDDBServ = frmRipCD->cbAddress->currentText();
    values.CDDBRenFiles = frmRipCD->cbRenameFiles->isChecked();
    return values;
}

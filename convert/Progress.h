#pragma once

#include <QDialog>
#include <QString>

// The conversion progress window.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    TfrmProgress();
    ~TfrmProgress() override;

    void FormCreate();
};

extern TfrmProgress* frmProgress;

// Encoder switch strings, built by the options dialog at start and by its OK; every switch in
// them begins with a blank.
extern QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches,
    WvSwitches, AacSwitches;

// File-bar position already counted into the run's done units; a new pass starts from 0.
extern int PhasePercent;

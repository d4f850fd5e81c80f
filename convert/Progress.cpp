#include "convert/Progress.h"

TfrmProgress* frmProgress = nullptr;

QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches, WvSwitches,
    AacSwitches;

int PhasePercent = 0;

TfrmProgress::TfrmProgress() = default;
TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::FormCreate() {}

#include "convert/Progress.h"

TfrmProgress* frmProgress = nullptr;

QString Mp3Switches, OggSwitches, FlacSwitches, ApeSwitches, MpcSwitches, SpxSwitches, WvSwitches,
    AacSwitches;

TfrmProgress::TfrmProgress() = default;
TfrmProgress::~TfrmProgress() = default;

void TfrmProgress::FormCreate() {}

#include "cd/RipProgress.h"

TfrmRipProgress* frmRipProgress = nullptr;

TfrmRipProgress::TfrmRipProgress() = default;
TfrmRipProgress::~TfrmRipProgress() = default;

void TfrmRipProgress::FormCreate() {}

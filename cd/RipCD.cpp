#include "cd/RipCD.h"

TfrmRipCD* frmRipCD = nullptr;

TfrmRipCD::TfrmRipCD() = default;
TfrmRipCD::~TfrmRipCD() = default;

void TfrmRipCD::FormCreate() {}

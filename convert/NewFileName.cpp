#include "convert/NewFileName.h"

TfrmNewFileName* frmNewFileName = nullptr;

TfrmNewFileName::TfrmNewFileName() = default;
TfrmNewFileName::~TfrmNewFileName() = default;

void TfrmNewFileName::FormCreate() {}

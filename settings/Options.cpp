#include "settings/Options.h"

TfrmOptions* frmOptions = nullptr;

TfrmOptions::TfrmOptions() = default;
TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::FormCreate() {}

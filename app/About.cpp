#include "app/About.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout() = default;
TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {}

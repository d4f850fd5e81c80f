// Hand-over from the sibling program, the recent list and the list files.
#include "app/Main.h"

void TfrmMain::ReadHandOver() {}

void TfrmMain::TimerStartHiddenTimer() {}

// Remote control of the media player.
#include "app/Main.h"

void TfrmMain::PlayInWinamp(const QString& path, QWidget* owner) {
    Q_UNUSED(path);
    Q_UNUSED(owner);
}

void TfrmMain::mPlayClick() {}
void TfrmMain::mPauseClick() {}
void TfrmMain::mStopClick() {}
void TfrmMain::mPlayFileClick() {}
void TfrmMain::mPlayNextClick() {}
void TfrmMain::mPlayPreviousClick() {}
void TfrmMain::mWatchWinampClick() {}
void TfrmMain::mPlayerClick() {}
void TfrmMain::TimerWinampTimer() {}

void TfrmMain::StatusBarMouseDown(int x) {
    Q_UNUSED(x);
}

void TfrmMain::StatusBarMouseMove(int x) {
    Q_UNUSED(x);
}

void TfrmMain::StatusBarMouseUp(int x) {
    Q_UNUSED(x);
}

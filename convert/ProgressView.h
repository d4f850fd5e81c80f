#pragma once

#include "common/TextTable.h"

#include <QDialog>
#include <QPointer>

class ConversionHost;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// What the conversion and the rip progress windows share: the fields of the file being worked
// on, its bar and the total bar, the three buttons, and the close a moment after the last file.
// The total also shows in the title of the host window. Each window places the controls itself.
class ProgressView : public QDialog {
    Q_OBJECT
public:
    // The window whose title shows the progress and which the completion action concerns.
    void SetHost(ConversionHost* host) { host_ = host; }

    void TimerShowTimer();

    // Keys "2" to "6" and "9" to "12" of "Progress": the captions both windows share.
    TextTable SharedTexts();

    QLabel* lblSrcCapt = nullptr;
    QLabel* lblSrc = nullptr; // tool tip: the whole path
    QLabel* lblDestCapt = nullptr;
    QLabel* lblDest = nullptr; // tool tip: the whole path
    QLabel* lblActionCapt = nullptr;
    QLabel* lblAction = nullptr;
    QLabel* lblCurFileCapt = nullptr;
    QLabel* lblCurrentFile = nullptr; // "n/m"
    QLabel* lblOutSizeCapt = nullptr;
    QLabel* lblOutputSize = nullptr;
    QLabel* lblTotalProgr = nullptr;
    QProgressBar* ProgressBar = nullptr;      // the file
    QProgressBar* ProgressBarTotal = nullptr; // the run
    QPushButton* btnStop = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnBackgr = nullptr;
    bool btnBackgrShowHint = false; // the program was sent to the background
    QTimer* TimerShow = nullptr;    // once: the close after the last file

protected:
    // `closeDelayMs`: how long the full bars stay before the window closes.
    explicit ProgressView(int closeDelayMs);

    void ShowFileCounter(int number, int count);
    void SetFileIndeterminate(bool on);
    void SetTotal(int percent);
    // The run is through: both bars full, then the close.
    void ShowRunDone();
    // Background: this window, the host and `other` (when given) minimised; the restore brings
    // back what was shown, and the host when it was on screen as the run started.
    void SendToBackground(QWidget* other = nullptr);
    void RestoreFromBackground(QWidget* other = nullptr);
    // The run starts: which of the host and `other` are on screen.
    void NoteWindowsAtStart(QWidget* other = nullptr);
    // The run has ended: the windows it sent to the background come back, and so does the host
    // or `other` that was on screen as it started and has left it since, however it left (the
    // tray, minimised). A window minimised before the run stays where the user put it.
    void BringBackAtEnd(QWidget* other = nullptr);
    // This window restored by the user while in the background brings the others back too,
    // and so does the host or `other` shown again.
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void ReturnFromBackground();

    ConversionHost* host_ = nullptr;

private:
    bool hostWasVisible_ = false;
    bool hostShownAtStart_ = false;
    bool otherShownAtStart_ = false;
    QList<QWidget*> BackgroundWindows() const;

    QPointer<QWidget> backgroundOther_; // minimised with this window
};

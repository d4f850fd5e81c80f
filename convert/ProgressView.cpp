#include "convert/ProgressView.h"

#include "convert/ConversionHost.h"
#include "convert/Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindowStateChangeEvent>

ProgressView::ProgressView(int closeDelayMs) {
    TimerShow = new QTimer(this);
    TimerShow->setInterval(closeDelayMs);
    TimerShow->setSingleShot(true);
    connect(TimerShow, &QTimer::timeout, this, &ProgressView::TimerShowTimer);
}

void ProgressView::TimerShowTimer() {
    TimerShow->stop();
    done(QDialog::Accepted);
}

void ProgressView::ShowFileCounter(int number, int count) {
    lblCurrentFile->setText(QString::number(number) + '/' + QString::number(count));
}

void ProgressView::SetFileIndeterminate(bool on) {
    ProgressBar->setRange(0, on ? 0 : 100);
}

void ProgressView::SetTotal(int percent) {
    // A progress bar repaints itself at once on a new value; this one is painted with the next
    // pass of the event loop instead, so that the next file's tool never waits for it.
    ProgressBarTotal->setUpdatesEnabled(false);
    ProgressBarTotal->setValue(percent);
    ProgressBarTotal->setUpdatesEnabled(true);
    if (host_)
        host_->ShowTitle(ProgressTitle(ProgressBarTotal->value()));
}

void ProgressView::ShowRunDone() {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(100);
    ProgressBarTotal->setValue(100);
    TimerShow->start();
}

namespace {

bool OnScreen(const QWidget* w) {
    return w && w->isVisible() && !w->isMinimized();
}

} // namespace

void ProgressView::NoteWindowsAtStart(QWidget* other) {
    hostShownAtStart_ = host_ && OnScreen(host_->HostWindow());
    otherShownAtStart_ = OnScreen(other);
}

void ProgressView::BringBackAtEnd(QWidget* other) {
    RestoreFromBackground(other);
    if (other && otherShownAtStart_ && !OnScreen(other))
        other->showNormal();
    if (host_ && hostShownAtStart_ && !OnScreen(host_->HostWindow()))
        host_->RestoreHost();
}

// A host the user put into the tray during the run comes back with the rest.
void ProgressView::SendToBackground(QWidget* other) {
    btnBackgrShowHint = true;
    backgroundOther_ = other;
    hostWasVisible_ = (host_ && host_->MinimizeHost()) || hostShownAtStart_;
    if (other)
        other->showMinimized();
    showMinimized();
    // Whichever window the user brings back (task bar, tray, window manager), all come back.
    for (QWidget* w : BackgroundWindows())
        w->installEventFilter(this);
}

QList<QWidget*> ProgressView::BackgroundWindows() const {
    QList<QWidget*> windows;
    if (host_ && host_->HostWindow())
        windows << host_->HostWindow();
    if (backgroundOther_)
        windows << backgroundOther_.data();
    return windows;
}

void ProgressView::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && btnBackgrShowHint && !isMinimized() &&
        (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized))
        ReturnFromBackground();
}

// A window of the run shown again while the run is in the background: the user wants it back.
bool ProgressView::eventFilter(QObject* watched, QEvent* e) {
    const auto* w = qobject_cast<QWidget*>(watched);
    if (btnBackgrShowHint && w && BackgroundWindows().contains(w)) {
        const bool shown = e->type() == QEvent::Show || e->type() == QEvent::WindowActivate ||
                           (e->type() == QEvent::WindowStateChange && !w->isMinimized());
        if (shown && w->isVisible() && !w->isMinimized())
            QTimer::singleShot(0, this, &ProgressView::ReturnFromBackground);
    }
    return QDialog::eventFilter(watched, e);
}

// Everything back, this window in front of the window it blocks, so Stop and Skip are at hand.
void ProgressView::ReturnFromBackground() {
    if (!btnBackgrShowHint)
        return;
    RestoreFromBackground(backgroundOther_);
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

void ProgressView::RestoreFromBackground(QWidget* other) {
    if (!btnBackgrShowHint)
        return;
    btnBackgrShowHint = false;
    for (QWidget* w : BackgroundWindows())
        w->removeEventFilter(this);
    if (other)
        other->showNormal();
    if (hostWasVisible_ && host_)
        host_->RestoreHost();
}

TextTable ProgressView::SharedTexts() {
    const char* S = "Progress";
    return {
        {S, "2", "Source file:", TextOf(lblSrcCapt)},
        {S, "3", "Output file:", TextOf(lblDestCapt)},
        {S, "4", "Current action:", TextOf(lblActionCapt)},
        {S, "5", "Total progress:", TextOf(lblTotalProgr)},
        {S, "6", "Stop converting", TextOf(btnStop)},
        {S, "9", "Current file:", TextOf(lblCurFileCapt)},
        {S, "10", "Output size:", TextOf(lblOutSizeCapt)},
        {S, "11", "Background", TextOf(btnBackgr)},
        {S, "12", "Skip current", TextOf(btnSkip)},
    };
}

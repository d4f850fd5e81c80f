#include "convert/ProgressView.h"

#include "convert/ConversionHost.h"
#include "convert/Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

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
    ProgressBarTotal->setValue(percent);
    if (host_)
        host_->ShowTitle(ProgressTitle(ProgressBarTotal->value()));
}

void ProgressView::ShowRunDone() {
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(100);
    ProgressBarTotal->setValue(100);
    TimerShow->start();
}

void ProgressView::SendToBackground(QWidget* other) {
    btnBackgrShowHint = true;
    hostWasVisible_ = host_ && host_->MinimizeHost();
    if (other)
        other->showMinimized();
    showMinimized();
}

void ProgressView::RestoreFromBackground(QWidget* other) {
    if (!btnBackgrShowHint)
        return;
    btnBackgrShowHint = false;
    if (other)
        other->showNormal();
    if (hostWasVisible_ && host_)
        host_->RestoreHost();
}

#pragma once

#include "convert/ConversionRun.h"
#include "convert/NewFileName.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>

// The output-name dialog a run asks through (the program always has one), made for a test
// program and let go with it.
class NameDialogForTests {
public:
    NameDialogForTests() : dialog_(std::make_unique<TfrmNewFileName>()) {
        frmNewFileName = dialog_.get();
    }
    ~NameDialogForTests() { frmNewFileName = nullptr; }
    NameDialogForTests(const NameDialogForTests&) = delete;
    NameDialogForTests& operator=(const NameDialogForTests&) = delete;

private:
    std::unique_ptr<TfrmNewFileName> dialog_;
};

// Runs a started engine to its end (stopping it after a minute), calling `during` once as soon
// as the tool of its first pass runs.
inline void DriveRun(ConversionRun& run, const std::function<void(ConversionRun&)>& during) {
    bool acted = !during;
    QDeadlineTimer limit(60000);
    while (run.Running() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!acted && run.PassRunning()) {
            acted = true;
            during(run);
        }
    }
    if (run.Running())
        run.Stop();
}

#pragma once

#include "convert/ConversionRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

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

#pragma once

#include "convert/RunReport.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

// Ends the program as Stop ends a run when it is told to end from outside: SIGTERM, SIGINT,
// SIGHUP (its terminal went) or the end of the desktop session. (A program killed outright, or
// ended by a library, leaves the cleaning to its tools, which end with it, and to its guard.)
// `endRuns` is called from the event loop (never from the signal handler) and must stop whatever
// runs; after a signal the event loop is quit then. `displayLost` is called when Qt says the X
// display is gone, just before Qt ends the program: it must stop the runs without an event loop.
// One at a time; the signals and Qt's messages get their handling back when it goes.
class ProgramEnd : public QObject {
    Q_OBJECT
public:
    explicit ProgramEnd(std::function<void()> endRuns, std::function<void()> displayLost = {},
                        QObject* parent = nullptr);
    ~ProgramEnd() override;
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    // Qt's message that the display is gone (then it ends the program at once).
    static bool SaysDisplayLost(const QString& message);

private:
    void SignalArrived();
    void EndRuns();
    void DisplayLost();
    static void OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message);

    std::function<void()> endRuns_;
    std::function<void()> displayLost_;
    int fds_[2] = {-1, -1}; // written by the signal handler, read by the notifier
    QSocketNotifier* notifier_ = nullptr;
    bool ending_ = false; // a signal came: boxes and reports wait for nobody until this goes
    RunReportHandler reportsBefore_;
};

// Stops the conversion and the rip job that run, without showing a message box meanwhile: the
// program is about to end. A question open at that moment is answered as Stop answers it.
void EndRunsForExit();
// The same without waiting for anything: the display is gone and the program ends at once. A
// track being read stops with the program, and the guard removes what was read of it.
void EndRunsOnDisplayLoss();

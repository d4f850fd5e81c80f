#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Ends the program as Stop ends a run when it is told to end from outside: SIGTERM, SIGINT,
// SIGHUP (its terminal went) or the end of the desktop session. (A program killed outright
// leaves the cleaning to its tools, which end with it.) `endRuns` is called from the event loop
// (never from the signal handler) and must stop whatever runs; after a signal the event loop is
// quit then. One at a time; the signals get their default handling back when it goes.
class ProgramEnd : public QObject {
    Q_OBJECT
public:
    explicit ProgramEnd(std::function<void()> endRuns, QObject* parent = nullptr);
    ~ProgramEnd() override;
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

private:
    void SignalArrived();
    void EndRuns();

    std::function<void()> endRuns_;
    int fds_[2] = {-1, -1}; // written by the signal handler, read by the notifier
    QSocketNotifier* notifier_ = nullptr;
};

// Stops the conversion and the rip job that run, without showing a message box meanwhile: the
// program is about to end. A question open at that moment is answered as Stop answers it.
void EndRunsForExit();

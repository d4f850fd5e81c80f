/*
 * Runs a rip extraction on a worker thread and reports back to the window's thread. The Listener
 * turns each call the extraction makes on the worker into a queued call on the TRipExtraction's
 * own thread, and answers Interrupted from the atomic stop and skip flags. Both Start overloads
 * hand StartWith a function that calls RipSectorsToWav. The thread's last step queues Finish,
 * which joins it, stores the result and emits finished. Run does the same but waits in a local
 * event loop.
 */
#include "cd/RipCDWorker.h"

#include "common/Shared.h"
#include "convert/Progress.h"
#include "platform/IniFile.h"
#include "platform/TextFormat.h"
#include "platform/spawn/LeftoverGuard.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>

// Hands every event of the extraction to the window's thread.
class TRipExtraction::Listener : public RipListener {
public:
    explicit Listener(TRipExtraction* owner) : owner_(owner) {}

    void Log(const RipLogLine& line) override {
        // The line is captured by value, because the worker's object may be gone when the queued
        // call runs.
        Post([owner = owner_, line] { emit owner->logLine(LogText(line)); });
    }
    void Progress(int filePercent, int chunksBegun) override {
        Post([owner = owner_, filePercent, chunksBegun] {
            owner->ShowProgress(filePercent, chunksBegun);
        });
    }
    // This runs on the worker thread, while the window's thread sets the flags, which is why they
    // are atomic.
    bool Interrupted() override { return owner_->stop_ || owner_->skip_; }

private:
    template <typename F> void Post(F f) {
        QMetaObject::invokeMethod(owner_, std::move(f), Qt::QueuedConnection);
    }
    TRipExtraction* owner_;
};

TRipExtraction::TRipExtraction(QObject* parent) : QObject(parent) {}

TRipExtraction::~TRipExtraction() {
    // The flag is set before joining, so the worker ends at its next poll rather than reading the
    // rest of the track.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void TRipExtraction::Start(HCDROM drive, int32_t startSector, int32_t sectorCount,
                           std::shared_ptr<const GuardedFile> file) {
    // The thread holds the file while it writes it.
    StartWith(std::move(drive), [startSector, sectorCount,
                                 file = std::move(file)](CdHandle& cd, RipListener& listener) {
        return RipSectorsToWav(cd, startSector, sectorCount, file->File(), listener);
    });
}

void TRipExtraction::Start(HCDROM drive, int32_t startSector, int32_t sectorCount,
                           const QString& fileName) {
    StartWith(std::move(drive), [startSector, sectorCount, file = fileName.toStdString()](
                                    CdHandle& cd, RipListener& listener) {
        return RipSectorsToWav(cd, startSector, sectorCount, file, listener);
    });
}

void TRipExtraction::StartWith(HCDROM drive, Extract extract) {
    // A thread whose queued Finish has not run yet is still joinable. Assigning a new std::thread
    // over it would call std::terminate.
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    skip_ = false;
    running_ = true;
    lastTotalPercent_ = -1;
    result_ = RipResult{};
    thread_ = std::thread([this, drive = std::shared_ptr<CdHandle>(std::move(drive)),
                           extract = std::move(extract)]() mutable {
        Listener listener(this);
        RipResult result;
        if (drive) {
            result = extract(*drive, listener);
        } else {
            result.outcome = RipResult::Failed;
            result.error = "No CD drive";
        }
        // The drive is closed on the worker before Finish is queued, so it is already closed when
        // finished is emitted.
        drive.reset(); // closes the drive
        QMetaObject::invokeMethod(
            this, [this, result] { Finish(result); }, Qt::QueuedConnection);
    });
}

RipResult TRipExtraction::Run(HCDROM drive, int32_t startSector, int32_t sectorCount,
                              const QString& fileName) {
    QEventLoop loop;
    // Finish sets result_ before emitting finished, so once the loop quits, Run returns this
    // extraction's result.
    connect(this, &TRipExtraction::finished, &loop, &QEventLoop::quit);
    Start(std::move(drive), startSector, sectorCount, fileName);
    loop.exec();
    return result_;
}

QString TRipExtraction::LogText(const RipLogLine& line) {
    switch (line.kind) {
    case RipLogLine::Begin:
        return LangFormat("RipCD", "57", "Beginning to rip %d sectors starting at sector %d",
                          {line.args[0], line.args[1]});
    case RipLogLine::ReadError:
        return LangFormat("RipCD", "58", "Error at %d (%d:%d)",
                          {line.args[0], line.args[1], line.args[2]});
    case RipLogLine::Complete:
        return LangText("RipCD", "59", "Ripping finished");
    case RipLogLine::Stopped:
        return LangFormat("RipCD", "60", "Ripping stopped at %d", {line.args[0]});
    case RipLogLine::Separator:
        break;
    }
    // Separator has no language key and falls through to the English wording.
    return QString::fromStdString(RipLogText(line));
}

void TRipExtraction::ShowProgress(int filePercent, int chunksBegun) {
    emit fileBarChanged(filePercent);
    emit outputSizeChanged(QString::fromStdString(RipOutputSizeText(chunksBegun)));
    // This updates DoneUnits, PhasePercent and lastTotalPercent_ in place. It returns -1 while the
    // total percentage is unchanged, so the total bar and title only change on a new value.
    const int total =
        CountRipProgress(filePercent, DoneUnits, PhasePercent, TotalUnits, lastTotalPercent_);
    if (total >= 0) {
        emit totalBarChanged(total);
        ShowProgressTitle(total);
    }
}

void TRipExtraction::Finish(const RipResult& result) {
    // Finish is the thread's last queued act, so this join returns once the worker's lambda exits.
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    result_ = result;
    emit finished(result.outcome, QString::fromStdString(result.error));
}

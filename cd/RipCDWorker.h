#pragma once

// Runs RipSectorsToWav on a worker thread for the rip job window, which stays responsive: the
// log lines and the display come back as signals in the window's thread, and Stop or Skip take
// effect after the chunk being read.

#include "cd/RipCDExtract.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class GuardedFile;

class TRipExtraction : public QObject {
    Q_OBJECT
public:
    explicit TRipExtraction(QObject* parent = nullptr);
    // Waits for a running extraction, stopping it first.
    ~TRipExtraction() override;

    // Starts extracting into `file`, made for the track (the caller removes it when the
    // extraction fails); the drive is closed when the extraction ends. The display counts into
    // the run's TotalUnits, DoneUnits and PhasePercent and puts the run's percentage into the
    // program's title and the tray hint, as the conversion does.
    void Start(HCDROM drive, int32_t startSector, int32_t sectorCount,
               std::shared_ptr<const GuardedFile> file);
    // The same into the new file `fileName`, made for it (a failed extraction leaves no file).
    void Start(HCDROM drive, int32_t startSector, int32_t sectorCount, const QString& fileName);
    // Start, then wait for the end while the event loop runs; returns how it ended.
    RipResult Run(HCDROM drive, int32_t startSector, int32_t sectorCount, const QString& fileName);
    bool Running() const { return running_; }

    // Stop and skip requests, polled after every chunk; a new Start clears them.
    void RequestStop() { stop_ = true; }
    void RequestSkip() { skip_ = true; }
    bool StopRequested() const { return stop_; }
    bool SkipRequested() const { return skip_; }

    // The last extraction's result (valid after finished).
    const RipResult& Result() const { return result_; }

    // The wording of a log line from the language file ("RipCD" keys 57 to 60).
    static QString LogText(const RipLogLine& line);

signals:
    void logLine(const QString& text);           // add to the log and scroll to its end
    void fileBarChanged(int percent);            // the file bar
    void outputSizeChanged(const QString& text); // lblOutputSize, "1.23 MB"
    void totalBarChanged(int percent);           // the total bar (title and tray hint are set)
    // The extraction has ended; for Failed, error says why (no file was left).
    void finished(int outcome, const QString& error);

private:
    class Listener;
    using Extract = std::function<RipResult(CdHandle&, RipListener&)>;
    void StartWith(HCDROM drive, Extract extract);
    void ShowProgress(int filePercent, int chunksBegun);
    void Finish(const RipResult& result);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> skip_{false};
    bool running_ = false;
    int lastTotalPercent_ = -1;
    RipResult result_;
};

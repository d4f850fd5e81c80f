#pragma once

#include "common/JobOptions.h"
#include "common/Tags.h"
#include "convert/RunReport.h"
#include "platform/cddrive/CdDrive.h"
#include "platform/spawn/LeftoverGuard.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ConversionRun;
class QWidget;
class TRipExtraction;
struct RipResult;

// One track of a rip: the sectors to extract, and what its output is named and tagged from.
struct RipJobTrack {
    int row = 0;        // the rip window's grid row (from 0)
    QString sourceName; // "Track03.cda"
    int32_t startLsn = 0;
    int32_t sectors = 0;
    QString outputBaseName; // safe as a file name
    TagSet tags;
};

// Everything a rip runs from, taken when it starts: nothing the rip window does meanwhile (a
// reply of the disc lookup, a new disc) changes it.
struct RipJobSpec {
    std::vector<RipJobTrack> tracks;
    int drive = 0;         // index into ListCdDrives()
    CdTableOfContents toc; // of the disc the tracks were taken from
    int outFormat = 0;
    QString outDir; // ends in "/"
    ConversionOptions options;
};

// The rip job: extracts each track into a WAV file (on a worker thread), then hands the file to
// the conversion engine, which encodes, names, tags and deletes it as it does for any
// conversion; WAV outputs are extracted into the output itself. Tracks follow one another from
// the event loop, never by nested calls.
// Empty while drive `drive` holds the disc `listed` describes; else what changed, in words,
// ending in "The disc was changed; press Refresh".
QString DiscChange(int drive, const CdTableOfContents& listed);

// Sectors the extraction could not read, for the run-end report: their number and every place
// they lie in the track ("m:ss.ff-m:ss.ff").
QString LostSectorsText(const RipResult& result, int32_t trackStart);

class RipJob : public QObject {
    Q_OBJECT
public:
    explicit RipJob(QWidget* dialogParent, QObject* parent = nullptr);
    ~RipJob() override;

    void Start(RipJobSpec request);
    // Ends the job after the chunk being read, or ends the running encoder.
    void Stop();
    // Ends the current track (no encoder starts for a track whose extraction was skipped).
    void Skip();

    bool Running() const { return running_; }
    bool StopRequested() const { return stopRequested_; }
    // The last track ended without its output (failed or skipped).
    bool LastTrackFailed() const { return lastTrackFailed_; }
    // What went wrong in the last job: failed tracks, tracks ripped with errors, a changed disc.
    const RunReport& Report() const { return report_; }
    bool Extracting() const;
    ConversionRun* Engine() const { return engine_; }
    const QString& OutputFolder() const { return spec_.outDir; }
    const ConversionOptions& Options() const { return spec_.options; }

    // Units of one track: the extraction, and for outputs other than WAV the encoding.
    static constexpr int kUnitsPerPass = 100;

signals:
    void TrackStarted(int row, const QString& source, const QString& output);
    void TrackCounter(int number, int count);
    void ActionText(const QString& text);
    void FilePercent(int percent);
    void FileIndeterminate(bool on);
    void OutputSize(const QString& text);
    void TotalPercent(int percent);
    void LogLine(const QString& text);
    void TrackSucceeded(int row, const QString& output);
    // Made, but some of its sectors could not be read: the file holds the rest.
    void TrackRippedWithErrors(int row, const QString& output);
    void TrackFailed(int row);
    // The last track is done (Finished) or the job was stopped (Stopped); nothing follows.
    void Finished();
    void Stopped();

private:
    void NextTrack();
    enum class TrackStart { Extracting, Failed, Passed, DiscChanged };
    TrackStart StartTrack(const RipJobTrack& track);
    bool SettleOutput(const RipJobTrack& track);
    void ExtractionEnded(int outcome, const QString& error);
    bool NothingRead(const RipResult& result) const;
    bool PlaceWavOutput();
    void AddToReport(RunOutcome outcome, const QString& reason);
    void EncodeTrack();
    void EncodeEnded();
    void TrackEnded(bool succeeded);
    void DeleteIntermediate();
    void SetTotal(int doneUnits);
    void Warn(const QString& text);

    QWidget* dialogParent_;
    TRipExtraction* extraction_ = nullptr;
    ConversionRun* engine_ = nullptr;
    RipJobSpec spec_;
    size_t current_ = 0;
    int doneUnits_ = 0; // of finished tracks
    int totalUnits_ = 0;
    int unitsPerTrack_ = 0;
    QString extractedFile_;                  // the WAV being written
    std::shared_ptr<GuardedFile> extracted_; // and the file itself
    bool wavOutput_ = false;
    QString outputFile_;
    // The file under the settled name when it was settled, which the user chose to replace.
    std::optional<FileKey> replaces_;
    QString lostText_; // of the current track, empty when it was read whole
    RunReport report_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool skipRequested_ = false;
    bool lastTrackFailed_ = false;
    bool trackSucceeded_ = false;
    bool trackWarned_ = false; // kept, with a warning from the engine
    bool advancing_ = false;
};

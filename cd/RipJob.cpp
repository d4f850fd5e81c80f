#include "cd/RipJob.h"

#include "cd/CdExtractLib.h"
#include "cd/RipCDWorker.h"
#include "cd/RipNames.h"
#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/InProcessWma.h"
#include "convert/NewFileName.h"
#include "convert/OutputNaming.h"
#include "convert/RowOutput.h"
#include "convert/RunMessages.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

RipJob::RipJob(QWidget* dialogParent, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent), extraction_(new TRipExtraction(this)),
      engine_(new ConversionRun(dialogParent, this)) {
    connect(extraction_, &TRipExtraction::logLine, this, &RipJob::LogLine);
    connect(extraction_, &TRipExtraction::fileBarChanged, this, &RipJob::FilePercent);
    connect(extraction_, &TRipExtraction::outputSizeChanged, this, &RipJob::OutputSize);
    connect(extraction_, &TRipExtraction::totalBarChanged, this, &RipJob::TotalPercent);
    connect(extraction_, &TRipExtraction::finished, this, &RipJob::ExtractionEnded);

    connect(engine_, &ConversionRun::PassStarted, this,
            [this](const QString&, const QString& output, const QString& action) {
                const RipJobTrack& track = spec_.tracks[current_];
                outputFile_ = output;
                emit TrackStarted(track.row, track.sourceName, output);
                emit ActionText(action);
            });
    connect(engine_, &ConversionRun::FilePercent, this, [this](int percent) {
        emit FilePercent(percent);
        SetTotal(doneUnits_ + percent);
    });
    connect(engine_, &ConversionRun::FileIndeterminate, this, &RipJob::FileIndeterminate);
    connect(engine_, &ConversionRun::OutputSize, this, &RipJob::OutputSize);
    connect(engine_, &ConversionRun::LogText, this, &RipJob::LogLine);
    connect(engine_, &ConversionRun::RowSucceeded, this, [this](int, const QString& output) {
        trackSucceeded_ = true;
        outputFile_ = output;
    });
    // A track whose output was kept with a warning is on disk: it is named in the report (the
    // engine's row) and marked as not quite right, never as failed.
    connect(engine_, &ConversionRun::RowConvertedWithWarning, this,
            [this](int, const QString& output) {
                trackSucceeded_ = true;
                trackWarned_ = true;
                outputFile_ = output;
            });
    connect(engine_, &ConversionRun::Finished, this, &RipJob::EncodeEnded);
}

RipJob::~RipJob() {
    // A track still being read is waited for; what was read of it goes with the job.
    delete extraction_;
    if (extracted_)
        extracted_->Remove();
}

bool RipJob::Extracting() const {
    return extraction_->Running();
}

namespace {

QString DiscSummary(const CdTableOfContents& toc) {
    const int32_t first = toc.tracks.empty() ? 0 : toc.tracks.front().startLsn;
    return QString::fromStdString(DurationText(toc.leadOutLsn - first)).section('.', 0, 0);
}

QString TracksText(const CdTableOfContents& toc) {
    return LangCount("RipCD", int(toc.tracks.size()), {"117", "1 track"}, {"118", "%d tracks"});
}

bool SameDisc(const CdTableOfContents& a, const CdTableOfContents& b) {
    if (a.firstTrack != b.firstTrack || a.lastTrack != b.lastTrack ||
        a.leadOutLsn != b.leadOutLsn || a.tracks.size() != b.tracks.size())
        return false;
    for (size_t i = 0; i < a.tracks.size(); ++i)
        if (a.tracks[i].startLsn != b.tracks[i].startLsn || a.tracks[i].audio != b.tracks[i].audio)
            return false;
    return true;
}

} // namespace

QString DiscChange(int drive, const CdTableOfContents& listed) {
    const auto drives = ListCdDrives();
    CdTableOfContents now;
    std::string error;
    QString change;
    if (drive < 0 || drive >= int(drives.size()) || !drives[size_t(drive)]->ReadToc(now, error)) {
        change = LangFormat("RipCD", "113", "There is no disc in the drive now (%s).",
                            {QString::fromStdString(error)});
    } else if (!SameDisc(now, listed)) {
        change = LangFormat(
            "RipCD", "119", "The list shows %s (%s); the drive now holds %s (%s).",
            {TracksText(listed), DiscSummary(listed), TracksText(now), DiscSummary(now)});
    } else {
        return {};
    }
    // The drive is not kept open by the check.
    drives[size_t(drive)]->Release();
    return change + ' ' + LangFormat("RipCD", "100", "The disc was changed; press Refresh", {});
}

// Every place is named: the report wraps a long list rather than cut it.
QString LostSectorsText(const RipResult& result, int32_t trackStart) {
    QStringList places;
    for (const RipLostRun& run : result.lost)
        places << QString::fromStdString(DurationText(run.first - trackStart)) + '-' +
                      QString::fromStdString(DurationText(run.first + run.count - trackStart));
    return LangCount("RipCD", result.lostSectors, {"115", "1 sector could not be read, at %s"},
                     {"110", "%d sectors could not be read, at %s"},
                     {places.join(QStringLiteral(", "))});
}

void RipJob::Start(RipJobSpec request) {
    spec_ = std::move(request);
    running_ = true;
    stopRequested_ = false;
    skipRequested_ = false;
    lastTrackFailed_ = false;
    report_.clear();
    current_ = 0;
    // An answer kept from an earlier job ("don't show this dialog") does not carry over.
    if (frmNewFileName)
        frmNewFileName->chbDontShow->setChecked(false);
    unitsPerTrack_ = spec_.outFormat == fmtWAV ? kUnitsPerPass : 2 * kUnitsPerPass;
    totalUnits_ = int(spec_.tracks.size()) * unitsPerTrack_;
    doneUnits_ = 0;
    TotalUnits = totalUnits_;
    DoneUnits = 0;
    PhasePercent = 0;
    emit TrackCounter(1, int(spec_.tracks.size()));
    QTimer::singleShot(0, this, &RipJob::NextTrack);
}

// Goes through the tracks from current_ on until one is being extracted; tracks that cannot be
// started continue the same loop. A changed disc ends the job.
void RipJob::NextTrack() {
    while (running_ && !stopRequested_ && current_ < spec_.tracks.size()) {
        const TrackStart start = StartTrack(spec_.tracks[current_]);
        // Stopped while a question about the track was open: the job has ended.
        if (start == TrackStart::Extracting || !running_)
            return;
        if (start == TrackStart::DiscChanged) {
            stopRequested_ = true;
            break;
        }
        lastTrackFailed_ = true;
        emit TrackFailed(spec_.tracks[current_].row);
        doneUnits_ += unitsPerTrack_;
        SetTotal(doneUnits_);
        ++current_;
    }
    if (!running_)
        return;
    running_ = false;
    if (stopRequested_) {
        emit Stopped();
        return;
    }
    emit FileIndeterminate(false);
    emit FilePercent(100);
    emit TotalPercent(100);
    emit Finished();
}

void RipJob::AddToReport(RunOutcome outcome, const QString& reason) {
    report_.push_back({spec_.tracks[current_].sourceName, outcome, reason});
}

// The output's name is settled (the existing-output question asked) before anything is read.
bool RipJob::SettleOutput(const RipJobTrack& track) {
    const QString extension =
        wavOutput_ ? QStringLiteral(".wav")
                   : OutputExtension(spec_.outFormat, spec_.options.commands.aacContainer);
    const OutputName name =
        MakeOutputFileName(track.sourceName, track.outputBaseName, extension, spec_.outDir,
                           spec_.options.outputExists, dialogParent_);
    if (name.fileFailed || name.targetFile.isEmpty())
        return false;
    outputFile_ = name.targetFile;
    replaces_.reset();
    if (NameTaken(outputFile_))
        replaces_ = HeldFolder(QFile::encodeName(QFileInfo(outputFile_).path()).toStdString())
                        .KeyOf(QFile::encodeName(FileNameOf(outputFile_)).toStdString());
    return true;
}

RipJob::TrackStart RipJob::StartTrack(const RipJobTrack& track) {
    skipRequested_ = false;
    trackSucceeded_ = false;
    trackWarned_ = false;
    lostText_.clear();
    extractedFile_.clear();
    extracted_.reset();
    emit TrackCounter(int(current_) + 1, int(spec_.tracks.size()));
    emit FileIndeterminate(false);
    emit FilePercent(0);
    emit OutputSize(OutputSizeText(0));

    // Nothing is read from a disc other than the one listed; the same check after the track
    // finds a disc changed while it was read.
    const QString change = DiscChange(spec_.drive, spec_.toc);
    if (!change.isEmpty()) {
        emit LogLine(change);
        AddToReport(RunOutcome::Failed, change);
        return TrackStart::DiscChanged;
    }

    wavOutput_ = spec_.outFormat == fmtWAV;
    if (!SettleOutput(track) || stopRequested_)
        return TrackStart::Passed;
    emit TrackStarted(track.row, track.sourceName, outputFile_);
    emit ActionText(RippingText);
    emit OutputSize(QStringLiteral("--"));

    HCDROM drive = OpenCdDrive(spec_.drive);
    if (!drive) {
        const QString text = StringsText("29", "Could not get handle to CD");
        AddToReport(RunOutcome::Failed, text);
        Warn(text);
        return TrackStart::Failed;
    }
    // The track is read into a file of its own, made for it (a taken name means the next
    // number): an output it replaces stays until it is whole.
    const QString stem = IntermediateWavStem(spec_.outDir + track.sourceName);
    OwnedFile made = OwnedFile::CreateNumbered(QFile::encodeName(stem).toStdString(), ".wav");
    if (!made.Valid()) {
        const int error = errno;
        const QString folder = QFileInfo(stem).absolutePath();
        // A disk with no room for another file (no inode left) is full too.
        const bool diskFull =
            error == ENOSPC || HeldFolder(QFile::encodeName(folder).toStdString()).NoSpaceLeft();
        const QString text =
            diskFull ? RunMessages::Format(wavOutput_ ? RunMessages::kOutputDiskFull
                                                      : RunMessages::kIntermediateDiskFull,
                                           {folder})
                     : QStringLiteral("Cannot create %1: %2")
                           .arg(stem + QStringLiteral("1.wav"),
                                QString::fromLocal8Bit(std::strerror(error)));
        AddToReport(RunOutcome::Failed, text);
        emit LogLine(text);
        return TrackStart::Failed;
    }
    extracted_ = std::make_shared<GuardedFile>(std::move(made));
    extractedFile_ = QFile::decodeName(extracted_->Path().c_str());
    // The extraction counts its share into the job's units.
    TotalUnits = totalUnits_;
    DoneUnits = doneUnits_;
    PhasePercent = 0;
    extraction_->Start(std::move(drive), track.startLsn, track.sectors, extracted_);
    return TrackStart::Extracting;
}

// A track of no sectors lies past the data of a damaged disc: it is no track that was read.
bool RipJob::NothingRead(const RipResult& result) const {
    return result.dataBytes == 0;
}

void RipJob::ExtractionEnded(int outcome, const QString& error) {
    if (!running_)
        return;
    const RipJobTrack& track = spec_.tracks[current_];
    const RipResult& result = extraction_->Result();
    // A disc changed while the track was read gives a track of two discs: it is not kept,
    // and the rip ends as when the change is found before a track.
    if (outcome == RipResult::Complete && !stopRequested_) {
        const QString change = DiscChange(spec_.drive, spec_.toc);
        if (!change.isEmpty()) {
            emit LogLine(change);
            AddToReport(RunOutcome::Failed, change);
            stopRequested_ = true;
            DeleteIntermediate();
            TrackEnded(false);
            return;
        }
    }
    const bool unreadable = outcome == RipResult::Complete && NothingRead(result);
    if (stopRequested_ || outcome != RipResult::Complete || unreadable) {
        // No encoder starts for a track that was not read, and no part of a track is left
        // behind, as intermediate or as a WAV output named like the whole track.
        if (outcome == RipResult::Failed && result.diskFull)
            AddToReport(RunOutcome::Failed,
                        RunMessages::Format(wavOutput_ ? RunMessages::kOutputDiskFull
                                                       : RunMessages::kIntermediateDiskFull,
                                            {QFileInfo(extractedFile_).absolutePath()}));
        else if (outcome == RipResult::Failed && !error.isEmpty())
            AddToReport(RunOutcome::Failed, error);
        if (unreadable && !stopRequested_)
            AddToReport(RunOutcome::Failed,
                        track.sectors > 0
                            ? LangCount("RipCD", track.sectors,
                                        {"116", "The track's one sector could not be read"},
                                        {"111", "None of the track's %d sectors could be read"})
                            : LangFormat("RipCD", "114",
                                         "The track lies past the end of the disc's data", {}));
        DeleteIntermediate();
        TrackEnded(false);
        return;
    }
    if (result.lostSectors > 0)
        lostText_ = LostSectorsText(result, track.startLsn);
    doneUnits_ += kUnitsPerPass;
    SetTotal(doneUnits_);
    if (wavOutput_) {
        trackSucceeded_ = PlaceWavOutput();
        // Stopped while asked about the output's name: the job has ended.
        if (running_)
            TrackEnded(trackSucceeded_);
        return;
    }
    EncodeTrack();
}

// The extracted file becomes the WAV output beside it, replacing only the file the user chose to
// overwrite, as the conversion places its outputs.
bool RipJob::PlaceWavOutput() {
    const OutputSlot slot = SlotOf(outputFile_, spec_.tracks[current_].outputBaseName,
                                   QStringLiteral(".wav"), replaces_);
    const PlaceRules rules{spec_.options.outputExists, true, QString(), dialogParent_,
                           [this] { return !running_; }};
    const PlacedOutput placed = PlaceOutput(*extracted_, slot, rules);
    if (placed.outcome != PlacedOutput::Outcome::Placed) {
        if (placed.outcome == PlacedOutput::Outcome::Failed)
            AddToReport(RunOutcome::Failed,
                        RunMessages::Format(
                            RunMessages::kNotPlaced,
                            {placed.path, QString::fromLocal8Bit(std::strerror(placed.error))}));
        DeleteIntermediate();
        return false;
    }
    if (placed.path != outputFile_)
        AddToReport(RunOutcome::Renamed,
                    RunMessages::Format(RunMessages::kPlacedElsewhere, {placed.path, outputFile_}));
    outputFile_ = placed.path;
    extractedFile_.clear();
    extracted_.reset();
    return true;
}

void RipJob::EncodeTrack() {
    const RipJobTrack& track = spec_.tracks[current_];
    ConversionItem item;
    item.source = extractedFile_;
    item.row = track.row;
    item.outputBaseName = track.outputBaseName;
    item.tags = track.tags;
    item.temporarySource = extracted_;
    item.settledOutput = outputFile_;
    item.replaces = replaces_;
    ConversionJob job;
    job.items.push_back(std::move(item));
    job.outFormat = spec_.outFormat;
    job.outDirText = spec_.outDir;
    job.options = spec_.options;
    // The name was settled before the extraction, an answer to overwrite with it; the setting
    // decides again should another file take the name meanwhile.
    // The engine's findings name the track, not the temporary file it was read into.
    job.takeReport = [this, extracted = FileNameOf(extractedFile_)](const RunReport& rows) {
        for (const RunReportRow& row : rows)
            AddToReport(row.outcome,
                        QString(row.reason).replace(extracted, spec_.tracks[current_].sourceName));
    };
    emit FilePercent(0);
    engine_->Start(std::move(job));
}

void RipJob::EncodeEnded() {
    if (!running_)
        return;
    // The engine has deleted the extracted file, unless it could not; its run reset the units
    // to its own.
    const bool succeeded = trackSucceeded_ && !skipRequested_;
    DeleteIntermediate();
    TotalUnits = totalUnits_;
    TrackEnded(succeeded);
}

// Goes on from the event loop: the engine or the extraction that reported the end is not
// entered again from inside its own report.
void RipJob::TrackEnded(bool succeeded) {
    const RipJobTrack& track = spec_.tracks[current_];
    lastTrackFailed_ = !succeeded;
    if (succeeded && (!lostText_.isEmpty() || trackWarned_)) {
        if (!lostText_.isEmpty())
            AddToReport(RunOutcome::RippedWithErrors, lostText_);
        emit TrackRippedWithErrors(track.row, outputFile_);
    } else if (succeeded) {
        emit TrackSucceeded(track.row, outputFile_);
    } else {
        emit TrackFailed(track.row);
    }
    ++current_;
    doneUnits_ = int(current_) * unitsPerTrack_;
    SetTotal(doneUnits_);
    emit FileIndeterminate(false);
    QTimer::singleShot(0, this, &RipJob::NextTrack);
}

void RipJob::Stop() {
    if (!running_)
        return;
    stopRequested_ = true;
    if (extraction_->Running()) {
        extraction_->RequestStop();
        return; // the extraction's end deletes its file and ends the job
    }
    if (engine_->Running()) {
        engine_->Stop();
        if (extracted_)
            extracted_->Remove();
        extractedFile_.clear();
        extracted_.reset();
    }
    running_ = false;
    emit Stopped();
}

void RipJob::Skip() {
    if (!running_)
        return;
    skipRequested_ = true;
    if (extraction_->Running())
        extraction_->RequestSkip();
    else if (engine_->Running())
        engine_->Skip();
}

void RipJob::DeleteIntermediate() {
    if (!extracted_)
        return;
    const QString file = std::exchange(extractedFile_, QString());
    const std::shared_ptr<GuardedFile> owned = std::exchange(extracted_, nullptr);
    if (owned->Remove())
        return;
    const int error = errno;
    // A row of the report, as every finding of the job: the rip goes on.
    const QString text =
        LangFormat("RipCD", "120", "The track's WAV file %s could not be deleted: %s",
                   {file, QString::fromLocal8Bit(std::strerror(error))});
    emit LogLine(text);
    AddToReport(RunOutcome::Warning, text);
}

void RipJob::SetTotal(int doneUnits) {
    DoneUnits = doneUnits;
    const int percent = totalUnits_ > 0 ? qMin(100, doneUnits * 100 / totalUnits_) : 0;
    emit TotalPercent(percent);
}

void RipJob::Warn(const QString& text) {
    emit LogLine(text);
    ShowMessageBox(dialogParent_, text, AppCaption, MsgIcon::Warning);
}

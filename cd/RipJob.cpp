#include "cd/RipJob.h"

#include "cd/CdExtractLib.h"
#include "cd/RipCDWorker.h"
#include "common/Shared.h"
#include "convert/Commands.h"
#include "convert/ConversionRun.h"
#include "convert/InProcessWma.h"
#include "convert/OutputNaming.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QTimer>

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
    connect(engine_, &ConversionRun::Finished, this, &RipJob::EncodeEnded);
}

RipJob::~RipJob() = default;

bool RipJob::Extracting() const {
    return extraction_->Running();
}

void RipJob::Start(RipJobSpec request) {
    spec_ = std::move(request);
    running_ = true;
    stopRequested_ = false;
    skipRequested_ = false;
    lastTrackFailed_ = false;
    current_ = 0;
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
// started continue the same loop.
void RipJob::NextTrack() {
    while (running_ && !stopRequested_ && current_ < spec_.tracks.size()) {
        if (StartTrack(spec_.tracks[current_]))
            return;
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

bool RipJob::StartTrack(const RipJobTrack& track) {
    skipRequested_ = false;
    trackSucceeded_ = false;
    extractedFile_.clear();
    emit TrackCounter(int(current_) + 1, int(spec_.tracks.size()));
    emit FileIndeterminate(false);
    emit FilePercent(0);
    emit OutputSize(OutputSizeText(0));

    intoOutput_ = spec_.outFormat == fmtWAV;
    if (intoOutput_) {
        const OutputName name =
            MakeOutputFileName(track.sourceName, track.outputBaseName, QStringLiteral(".wav"),
                               spec_.outDir, spec_.options.outputExists, dialogParent_);
        if (name.fileFailed || name.targetFile.isEmpty())
            return false;
        outputFile_ = name.targetFile;
        extractedFile_ = outputFile_;
    } else {
        outputFile_ = spec_.outDir + track.outputBaseName +
                      OutputExtension(spec_.outFormat, spec_.options.commands.aacContainer);
        extractedFile_ = IntermediateWavName(spec_.outDir + track.sourceName);
    }
    emit TrackStarted(track.row, track.sourceName, outputFile_);
    emit ActionText(RippingText);
    emit OutputSize(QStringLiteral("--"));

    HCDROM drive = OpenCdDrive(spec_.drive);
    if (!drive) {
        Warn(StringsText("29", "Could not get handle to CD"));
        return false;
    }
    // The extraction counts its share into the job's units.
    TotalUnits = totalUnits_;
    DoneUnits = doneUnits_;
    PhasePercent = 0;
    extraction_->Start(std::move(drive), track.startLsn, track.sectors, extractedFile_);
    return true;
}

void RipJob::ExtractionEnded(int outcome, const QString& error) {
    if (!running_)
        return;
    if (stopRequested_ || outcome != RipResult::Complete) {
        // No encoder starts for a track that was not read whole, and no part of a track is left
        // behind, as intermediate or as a WAV output named like the whole track.
        if (outcome == RipResult::Failed && !error.isEmpty())
            Warn(error);
        DeleteIntermediate();
        TrackEnded(false);
        return;
    }
    doneUnits_ += kUnitsPerPass;
    SetTotal(doneUnits_);
    if (intoOutput_) {
        trackSucceeded_ = true;
        TrackEnded(true);
        return;
    }
    EncodeTrack();
}

void RipJob::EncodeTrack() {
    const RipJobTrack& track = spec_.tracks[current_];
    ConversionItem item;
    item.source = extractedFile_;
    item.row = track.row;
    item.outputBaseName = track.outputBaseName;
    item.tags = track.tags;
    item.temporarySource = true;
    ConversionJob job;
    job.items.push_back(std::move(item));
    job.outFormat = spec_.outFormat;
    job.outDirText = spec_.outDir;
    job.options = spec_.options;
    emit FilePercent(0);
    engine_->Start(std::move(job));
}

void RipJob::EncodeEnded() {
    if (!running_)
        return;
    // The engine has deleted the extracted file; its run reset the units to its own.
    const bool succeeded = trackSucceeded_ && !skipRequested_;
    extractedFile_.clear();
    TotalUnits = totalUnits_;
    TrackEnded(succeeded);
}

// Goes on from the event loop: the engine or the extraction that reported the end is not
// entered again from inside its own report.
void RipJob::TrackEnded(bool succeeded) {
    const RipJobTrack& track = spec_.tracks[current_];
    lastTrackFailed_ = !succeeded;
    if (succeeded)
        emit TrackSucceeded(track.row, outputFile_);
    else
        emit TrackFailed(track.row);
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
        if (!extractedFile_.isEmpty() && NameTaken(extractedFile_))
            QFile::remove(extractedFile_);
        extractedFile_.clear();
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
    if (extractedFile_.isEmpty())
        return;
    const QString file = extractedFile_;
    extractedFile_.clear();
    if (NameTaken(file) && !QFile::remove(file))
        Warn(StringsText("3", "Cannot delete intermediary file:") + '\n' + file);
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

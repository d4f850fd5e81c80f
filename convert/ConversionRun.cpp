#include "convert/ConversionRun.h"

#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/FormatNotes.h"
#include "convert/OutputNaming.h"
#include "convert/ProcessRunner.h"
#include "convert/RunMessages.h"
#include "convert/TagTransfer.h"
#include "convert/ToolOutput.h"
#include "platform/MessageBox.h"
#include "plugins/ToolAgreement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

int Percent(int part, int whole) {
    return whole > 0 ? part * 100 / whole : 0;
}

// A pass has produced its file when its tool ended normally and left a file that is not empty.
bool PassSucceeded(const ProcessExit& exit, const QString& output) {
    const QFileInfo info(output);
    return exit.Succeeded() && info.isFile() && info.size() > 0;
}

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

bool FolderWritable(const QString& folder) {
    return !folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

std::string Encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The row's words for a disk with no room left under `file`, the intermediate WAV or the output.
QString DiskFullReason(const QString& file, bool intermediate) {
    return RunMessages::Format(intermediate ? RunMessages::kIntermediateDiskFull
                                            : RunMessages::kOutputDiskFull,
                               {FolderOf(file)});
}

// Removes the hidden files the tool process `pid` left in `folders`.
void RemoveHiddenFiles(const std::vector<HeldFolder>& folders, long pid) {
    for (const HeldFolder& folder : folders)
        folder.RemoveStartingWith(HiddenNamePrefix(pid));
}

} // namespace

std::shared_ptr<GuardedFile> TemporarySource(const QString& path) {
    return std::make_shared<GuardedFile>(OwnedFile::Take(Encoded(path)));
}

ConversionRun::ConversionRun(QWidget* dialogParent, QObject* parent)
    : QObject(parent), dialogParent_(dialogParent) {
    TimerConv = new QTimer(this);
    TimerConv->setInterval(500);
    connect(TimerConv, &QTimer::timeout, this, &ConversionRun::TimerConvTimer);
    startTimer_ = new QTimer(this);
    startTimer_->setSingleShot(true);
    connect(startTimer_, &QTimer::timeout, this, [this] {
        if (ConversionRunning)
            ConvertNextFile();
    });
    runner_ = std::make_unique<ProcessRunner>(this, dialogParent, TimerConv);
}

ConversionRun::~ConversionRun() {
    // Ended in the middle of a run: the tool ends and what the file's passes made goes, as at
    // Stop, but without a signal to a window that may be going too.
    if (ConversionRunning) {
        StopRequested = true;
        EndTool();
        DeleteIntermediate(false);
        if (passRunning_ || EncodePending)
            RemoveLeftovers(true);
        RemoveOutput();
    }
    // A stopped tool may still be ending: it is waited for, and what it left goes as it ends,
    // so that nothing outlives the program.
    runner_.reset();
}

void ConversionRun::Start(ConversionJob job, int firstFileDelayMs) {
    if (ConversionRunning)
        Stop();
    job_ = std::move(job);
    OutFormat = job_.outFormat;
    ConversionRunning = true;
    FilesToConvert = int(job_.items.size());
    FilesDone = 0;
    CurItem = 0;
    currentRow_ = -1;
    SourceFile.clear();
    TargetFile.clear();
    IntermediateFile.clear();
    StopRequested = false;
    SkipRequested = false;
    CurrentFileFailed = false;
    EncodePending = false;
    ProgressIndeterminate = false;
    passRunning_ = false;
    formatRefused_ = false;
    filePercent_ = 0;
    fileMax_ = 100;
    totalPercent_ = 0;
    runOutputs_.clear();
    report_.clear();

    TotalUnits = 0;
    DoneUnits = 0;
    PhasePercent = 0;
    for (const ConversionItem& item : job_.items)
        TotalUnits += ProgressUnitsOf(item.source, OutFormat, job_.options.commands);
    emit FileCounter(1, FilesToConvert);
    startTimer_->start(firstFileDelayMs);
}

// Goes through the items from CurItem on until a pass runs or the items are used up. Items
// passed over (no longer wanted, missing, refused) continue the same loop, so the call depth
// never grows.
void ConversionRun::ConvertNextFile() {
    const int count = int(job_.items.size());
    while (ConversionRunning && CurItem < count) {
        const ConversionItem& item = job_.items[CurItem];
        if (job_.stillWanted && !job_.stillWanted(item)) {
            ++CurItem;
            continue;
        }
        CurrentFileFailed = false;
        SkipRequested = false;
        failReason_.clear();
        currentRow_ = item.row;
        emit FileStarted(item.row, item.source);

        if (QFileInfo(item.source).isFile()) {
            // A stop while a question about the row was open ends the row there.
            if (StartRow(item) || !ConversionRunning)
                return;
            if (failReason_.isEmpty()) {
                emit RowSkipped(item.row);
            } else {
                Problem(item.source, failReason_);
                emit RowFailed(item.row, false);
            }
        } else {
            CurrentFileFailed = true;
            Problem(item.source, RunMessages::Tr(RunMessages::kSourceGone),
                    RunOutcome::SourceMissing);
            emit RowFailed(item.row, true);
        }
        DeleteTemporarySource(item);
        PassOver(LowerExtension(item.source));
    }
    if (ConversionRunning)
        FinishConversion();
}

// An item passed over without a pass.
void ConversionRun::PassOver(const QString& ext) {
    ++CurItem;
    if (CurItem >= int(job_.items.size()))
        return;
    ++FilesDone;
    if (FilesDone < FilesToConvert)
        emit FileCounter(FilesDone + 1, FilesToConvert);
    SetFilePercent(0);
    if (ext != QLatin1String(".wav"))
        SetTotal(Percent(FilesDone, FilesToConvert));
    DoneUnits = totalPercent_ * TotalUnits / 100;
}

// Names the output and starts the first pass of the item's file; false when it is passed over
// without one (CurrentFileFailed is set then).
bool ConversionRun::StartRow(const ConversionItem& item) {
    const QString& source = item.source;
    SourceFile = source;
    InFileArg = source;
    TargetFile.clear();
    IntermediateFile.clear();
    EncoderCmdLine = {};
    ParseProgress = true;
    emit OutputSize(OutputSizeText(0));

    const CommandOptions& options = job_.options.commands;
    const QString intermediate = IntermediateWavName(source);
    const PassPlan probe = PlanPasses(source, OutFormat, QString(), intermediate, options);
    if (probe.kind == PassPlan::Kind::PassedOver) {
        CurrentFileFailed = true; // nothing to do: passed over, not a failure
        return false;
    }
    if (OutFormat < 0 || OutFormat >= kOutputFormatCount) {
        // One message for the run; every item of it fails alike.
        if (!formatRefused_)
            ShowWarning(RunMessages::Tr(RunMessages::kUnknownFormatBox));
        formatRefused_ = true;
        CurrentFileFailed = true;
        failReason_ = RunMessages::Tr(RunMessages::kUnknownFormat);
        return false;
    }
    // Unknown extensions.
    if (probe.kind != PassPlan::Kind::Passes) {
        ShowWarning(RunMessages::Tr(RunMessages::kCannotConvert) + '\n' + source);
        CurrentFileFailed = true;
        failReason_ = RunMessages::Tr(RunMessages::kNoTool);
        return false;
    }

    // The tools are chosen by the name: a file whose bytes are another format is not given to
    // them.
    sourceId_ = IdentityOf(source);
    sourceFolder_ = HeldFolder(Encoded(FolderOf(source)));
    sourceFacts_ = MeasureAudio(source, true);
    failReason_ = ContentNameMismatch(source, sourceFacts_);
    if (!failReason_.isEmpty()) {
        CurrentFileFailed = true;
        return false;
    }
    const QString extension = OutputExtension(OutFormat, options.aacContainer);
    OutputName name{item.settledOutput};
    if (name.targetFile.isEmpty())
        name = MakeOutputFileName(source, item.outputBaseName, extension, job_.outDirText,
                                  job_.options.outputExists, dialogParent_, NamesTaken(item));
    if (name.folderCreated)
        emit OutputFolderCreated();
    TargetFile = name.targetFile;
    if (name.fileFailed || TargetFile.isEmpty()) {
        CurrentFileFailed = true;
        return false;
    }
    // A name settled although it is taken stands for the file the user chose to replace.
    const bool replacing = item.settledOutput.isEmpty() && NameTaken(TargetFile);
    if (OutFormat == fmtOGG)
        ShowOggResampleNote(dialogParent_, options);
    if (StopRequested || !MakeOutput(item, extension, replacing))
        return false;

    passFolders_ = std::make_shared<std::vector<HeldFolder>>();
    passFolders_->push_back(output_.File().Folder().Duplicate());
    // A tool may make the copy of its input it reads in the temporary folder.
    passFolders_->emplace_back(Encoded(QDir::tempPath()));
    PassPlan plan = PlanPasses(source, OutFormat, OutputToolPath(), intermediate, options);
    if (plan.passes.size() > 1) {
        if (!MakeIntermediate(source)) {
            RemoveOutput(); // the row's own file for the output, still empty
            return false;
        }
        plan = PlanPasses(source, OutFormat, OutputToolPath(), IntermediateFile, options);
    }
    const Pass& first = plan.passes.front();
    ++FilesDone;
    if (plan.passes.size() > 1) {
        EncoderCmdLine = plan.passes[1].command;
        nextPassIndeterminate_ = plan.passes[1].indeterminate;
        if (FolderOf(IntermediateFile) != FolderOf(TargetFile))
            passFolders_->emplace_back(Encoded(FolderOf(IntermediateFile)));
        StartDecoding(first);
        return true;
    }
    EncoderCmdLine = first.command;
    if (first.start == PassStart::Decoding) {
        StartDecoding(first);
    } else {
        ProgressIndeterminate = first.indeterminate;
        ParseProgress = first.parseProgress;
        StartEncoding(false);
    }
    return true;
}

void ConversionRun::StartDecoding(const Pass& pass) {
    EncodePending = pass.encodePending;
    passOutput_ = pass.output;
    passIntoIntermediate_ = pass.encodePending;
    ProgressIndeterminate = true;
    ParseProgress = false;
    SetFileIndeterminate(true);
    passRunning_ = true;
    if (pass.inProcess) {
        emit PassStarted(pass.input, ShownOutput(pass.output), DecodingText);
        // Into the intermediate WAV quietly; into the WAV output showing its size. Either is
        // written as the very file made for it, so the guard knows what it is at every moment.
        StartInProcess([this, pass] {
            WmaPassWindow window = WmaWindow();
            const GuardedFile& into = pass.encodePending ? intermediate_ : output_;
            DecodeWmaToWav(window, pass.encodePending, pass.input,
                           QFile::decodeName(into.File().OpenPath().c_str()));
            // While it is held, what the pass wrote still fills the disk.
            wmaDiskFull_ = CurrentFileFailed && into.File().Folder().NoSpaceLeft();
        });
        return;
    }
    inProcessPass_ = false;
    toolName_ = FileNameOf(pass.command.program);
    // The intermediate WAV is the source to the user.
    passFiles_ = {pass.input, pass.output, FileNameOf(SourceFile),
                  FileNameOf(pass.encodePending ? SourceFile : TargetFile)};
    // The tool fills the file made for what it writes. A decode into the output itself shows
    // the output's growing size.
    const OwnedFile& reserved = (pass.encodePending ? intermediate_ : output_).File();
    if (runner_->StartProcess(pass.command, false, nullptr, &reserved) && !pass.encodePending)
        TimerConv->start();
    emit PassStarted(pass.input, ShownOutput(pass.output), DecodingText);
}

void ConversionRun::StartEncoding(bool afterDecode) {
    SetFileIndeterminate(ProgressIndeterminate);
    if (afterDecode)
        InFileArg = IntermediateFile;
    const ConversionItem& item = job_.items[CurItem];
    passRunning_ = true;
    passOutput_ = TargetFile;
    passIntoIntermediate_ = false;
    SetFilePercent(0);
    if (OutFormat == fmtWMA) {
        emit PassStarted(SourceFile, TargetFile, EncodingText);
        tags_ = item.tags ? *item.tags : ReadSourceTags(SourceFile);
        // From the very intermediate made for it, into the very file made for the output.
        const QString input =
            afterDecode ? QFile::decodeName(intermediate_.File().OpenPath().c_str()) : InFileArg;
        StartInProcess([this, input] {
            WmaPassWindow window = WmaWindow();
            EncodeWavToWma(window, input, QFile::decodeName(output_.File().OpenPath().c_str()),
                           job_.options.wmaAttributes);
            wmaDiskFull_ = CurrentFileFailed && output_.File().Folder().NoSpaceLeft();
        });
        return;
    }
    inProcessPass_ = false;
    toolName_ = FileNameOf(EncoderCmdLine.program);
    passFiles_ = {InFileArg, OutputToolPath(), FileNameOf(SourceFile), FileNameOf(TargetFile)};
    // The timer also shows the output's size for tools that report no percentage.
    const OwnedFile* ownInput = afterDecode            ? &intermediate_.File()
                                : item.temporarySource ? &item.temporarySource->File()
                                                       : nullptr;
    // The tool fills the file made for the output: no other file ever takes its name, so the
    // guard knows it at every moment.
    if (runner_->StartProcess(EncoderCmdLine, ParseProgress, ownInput, &output_.File()))
        TimerConv->start();
    // Shown and read while the tool works: between two short files every millisecond counts.
    emit PassStarted(SourceFile, TargetFile, EncodingText);
    tags_ = item.tags ? *item.tags : ReadSourceTags(SourceFile);
}

// An in-process pass runs from the event loop, where a tool's end is taken too, so that going on
// to the next item after it never nests calls. The pass serves events while it works; Stop may
// come meanwhile, and the end of a stopped pass changes nothing.
void ConversionRun::StartInProcess(std::function<void()> pass) {
    inProcessPass_ = true;
    wmaFailure_.clear();
    wmaDiskFull_ = false;
    QTimer::singleShot(0, this, [this, pass = std::move(pass)] {
        if (!ConversionRunning || !passRunning_)
            return;
        pass();
        if (!passRunning_)
            return;
        passRunning_ = false;
        ProcessFinished();
    });
}

WmaPassWindow ConversionRun::WmaWindow() {
    WmaPassWindow w;
    w.parent = dialogParent_;
    w.stopRequested = &StopRequested;
    w.skipRequested = &SkipRequested;
    w.currentFileFailed = &CurrentFileFailed;
    w.failure = &wmaFailure_;
    w.setOutputSize = [this](const QString& text) { emit OutputSize(text); };
    w.setFileBar = [this](int percent) { SetFilePercent(percent); };
    w.setTotalBar = [this](int percent) { SetTotal(percent); };
    w.doneUnits = &DoneUnits;
    w.totalUnits = &TotalUnits;
    w.phasePercent = &PhasePercent;
    return w;
}

bool ConversionRun::LastPassSucceeded(const QString& output) const {
    if (!inProcessPass_)
        return PassSucceeded(runner_->LastExit(), output);
    const QFileInfo info(output);
    return !CurrentFileFailed && info.isFile() && info.size() > 0;
}

void ConversionRun::customEvent(QEvent* e) {
    if (e->type() != WM_PROCESS_DONE) {
        QObject::customEvent(e);
        return;
    }
    // Only the end of the pass this run waits for counts; a stopped tool's late end does not.
    if (!runner_->TakeProcessDone(e) || !passRunning_)
        return;
    passRunning_ = false;
    ProcessFinished();
}

void ConversionRun::ProcessFinished() {
    if (!ConversionRunning)
        return;
    PhasePercent = 0;
    if (EncodePending) {
        EncodePending = false;
        TakeIntermediate();
        if (StopRequested) {
            Stop();
            return;
        }
        const bool decoded = LastPassSucceeded(IntermediateFile);
        if (decoded && NoSpaceLeftIn(FolderOf(IntermediateFile))) {
            failReason_ = DiskFullReason(IntermediateFile, true);
        } else if (decoded) {
            if (ProgressIndeterminate) {
                DoneUnits += kUnitsPerPass;
                SetTotal(Percent(DoneUnits, TotalUnits));
            }
            ProgressIndeterminate = nextPassIndeterminate_;
            ParseProgress = true;
            StartEncoding(true);
            return;
        }
        // A failed decode fails the file; its end is handled as the end of its last pass.
        if (!CurrentFileFailed && !SkipRequested && failReason_.isEmpty())
            failReason_ = PassFailureReason();
        CurrentFileFailed = true;
    }
    EndOfFile();
}

// The file's last pass has ended (or its decode failed).
void ConversionRun::EndOfFile() {
    const ConversionItem& item = job_.items[CurItem];
    ++CurItem;
    TimerConv->stop();
    SetFileIndeterminate(false);
    if (FilesDone < FilesToConvert)
        emit FileCounter(FilesDone + 1, FilesToConvert);

    const bool passedOver = SkipRequested || StopRequested;
    TakeToolOutput();
    // Read through the output's folder and hidden name, only while they hold the very file.
    if (!passedOver && !CurrentFileFailed &&
        (!output_.File().StillThere() || !LastPassSucceeded(OutputReadPath()))) {
        CurrentFileFailed = true;
        failReason_ = PassFailureReason();
    }
    // Looked at before the intermediate WAV goes: on the same disk, deleting it makes room that
    // hides an output cut off for the want of it.
    if (!passedOver && !CurrentFileFailed && NoSpaceLeftIn(FolderOf(TargetFile))) {
        CurrentFileFailed = true;
        failReason_ = DiskFullReason(TargetFile, false);
    }
    DeleteIntermediate(true);
    OutputCheck check;
    if (!passedOver && !CurrentFileFailed) {
        check = CheckFinishedOutput();
        if (!check.Keeps()) {
            CurrentFileFailed = true;
            failReason_ = check.Reason();
        }
    }

    if (!passedOver && !CurrentFileFailed) {
        KeepOutput(item, check);
        // Stopped while a question about the output's name was open: the run has ended.
        if (!ConversionRunning) {
            DeleteTemporarySource(item);
            return;
        }
    } else {
        RemoveLeftovers(true);
        if (CurrentFileFailed && !passedOver) {
            if (failReason_.isEmpty())
                failReason_ = PassFailureReason();
            Problem(SourceFile, failReason_);
            emit RowFailed(item.row, false);
        } else {
            emit RowSkipped(item.row);
        }
    }
    DeleteTemporarySource(item);
    GoOnAfterFile();
}

void ConversionRun::GoOnAfterFile() {
    if (!StopRequested && CurItem < int(job_.items.size())) {
        SetFilePercent(0);
        SetTotal(Percent(FilesDone, FilesToConvert));
        DoneUnits = totalPercent_ * TotalUnits / 100;
        ConvertNextFile();
    } else if (StopRequested) {
        Stop();
    } else {
        FinishConversion();
    }
}

void ConversionRun::FinishConversion() {
    startTimer_->stop();
    TimerConv->stop();
    SetFileIndeterminate(false);
    ConversionRunning = false;
    ReportProblems();
    // The last file's outcome decides the completion action.
    emit Finished(!CurrentFileFailed && !SkipRequested);
}

void ConversionRun::Stop() {
    StopRequested = true;
    if (!ConversionRunning)
        return;
    EndTool();
    const bool inPass = passRunning_ || EncodePending;
    passRunning_ = false;
    DeleteIntermediate(true);
    if (inPass)
        RemoveLeftovers(true);
    // The output made for the row goes, also when it was finished and waited for its name.
    RemoveOutput();
    if (inPass && CurItem < int(job_.items.size()))
        DeleteTemporarySource(job_.items[CurItem]);
    ConversionRunning = false;
    ReportProblems();
    emit Stopped();
}

void ConversionRun::StopForExit() {
    report_.clear();
    Stop();
}

void ConversionRun::Skip() {
    EncodePending = false;
    SkipRequested = true;
    if (runner_->ProcessRunning()) {
        runner_->TerminateProcess();
        runner_->StopProcess();
    }
}

void ConversionRun::EndTool() {
    startTimer_->stop();
    TimerConv->stop();
    if (runner_->ProcessRunning()) {
        runner_->TerminateProcess();
        runner_->StopProcess();
    }
}

// The intermediate WAV goes beside the source; when that folder cannot be written, into the
// output folder, else into the system's temporary folder, numbered the same way: the first
// number whose name is free when the file is made. False (the file failed) when none can be.
bool ConversionRun::MakeIntermediate(const QString& source) {
    const QString name = FileNameOf(IntermediateWavStem(source));
    OwnedFile made;
    QString fullFolder; // the first folder whose disk had no room for the file
    int error = 0;
    for (const QString& folder : {FolderOf(source), FolderOf(TargetFile), QDir::tempPath()}) {
        made = OwnedFile::CreateNumbered(Encoded(folder + '/' + name), ".wav");
        if (made.Valid())
            break;
        error = errno;
        if (error == ENOSPC && fullFolder.isEmpty())
            fullFolder = folder;
    }
    if (!made.Valid()) {
        CurrentFileFailed = true;
        failReason_ = !fullFolder.isEmpty()
                          ? DiskFullReason(fullFolder + '/' + name, true)
                          : RunMessages::Format(RunMessages::kNoIntermediate, {ErrorText(error)});
        return false;
    }
    IntermediateFile = QFile::decodeName(made.Path().c_str());
    intermediate_ = GuardedFile(std::move(made));
    return true;
}

// The decode pass has ended by itself. The Plugins tools, and the in-process pass, write into
// the file made for them; a real tool dropped into the Plugins folder may put its finished file
// in that one's place, which is then the run's file to remove.
void ConversionRun::TakeIntermediate() {
    if (!intermediate_.File().StillThere() && (inProcessPass_ || runner_->LastExit().Succeeded()))
        intermediate_.Adopt();
}

void ConversionRun::DeleteIntermediate(bool report) {
    if (IntermediateFile.isEmpty())
        return;
    const QString file = IntermediateFile;
    IntermediateFile.clear();
    if (!intermediate_.Remove() && report)
        Warn("3", "Cannot delete intermediary file:", file);
    intermediate_ = {};
}

// A temporary source (a track extracted for the job) goes once its file is done.
void ConversionRun::DeleteTemporarySource(const ConversionItem& item) {
    if (item.temporarySource)
        item.temporarySource->Remove();
}

void ConversionRun::SetFilePercent(int percent) {
    // As a progress bar takes it: a value outside a determinate range is ignored.
    if (percent == filePercent_ || ((percent > fileMax_ || percent < 0) && fileMax_ != 0))
        return;
    filePercent_ = percent;
    emit FilePercent(percent);
}

void ConversionRun::SetFileIndeterminate(bool on) {
    const int max = on ? 0 : 100;
    if (max != fileMax_) {
        fileMax_ = max;
        if (filePercent_ < -1 || filePercent_ > fileMax_)
            filePercent_ = -1;
    }
    emit FileIndeterminate(on);
}

void ConversionRun::SetTotal(int percent) {
    if (percent >= 0 && percent <= 100)
        totalPercent_ = percent;
    emit TotalPercent(totalPercent_);
}

void ConversionRun::Warn(const char* key, const char* english, const QString& path) {
    ShowWarning(StringsText(key, english) + '\n' + path);
}

void ConversionRun::ShowWarning(const QString& text) {
    emit LogText(text);
    ShowMessageBox(dialogParent_, text, AppCaption, MsgIcon::Warning);
}

void ConversionRun::TimerConvTimer() {
    // A tick between the tool's end and the report of it reads nothing.
    if (!runner_->ProcessRunning())
        return;
    const bool hasRule = ParseProgress && ProgressSourceOf(OutFormat) != ProgressSource::None;
    if (hasRule) {
        if (const std::optional<int> bar = runner_->ReadProgress(OutFormat))
            SetFilePercent(*bar);
    }
    if (EncodePending)
        return;
    // The tool writes under its hidden name and renames the file at its end, over the one made
    // for it.
    const QString made = OutputToolPath();
    const QFileInfo hidden(
        FolderOf(made) + '/' +
        QString::fromStdString(HiddenFileName(runner_->LastPid(), Encoded(FileNameOf(made)),
                                              Encoded(LowerExtension(made)), "")));
    const QFileInfo output(OutputReadPath());
    if (hidden.isFile())
        emit OutputSize(OutputSizeText(hidden.size()));
    else if (output.isFile())
        emit OutputSize(OutputSizeText(output.size()));
    if (hasRule && filePercent_ > PhasePercent) {
        DoneUnits += filePercent_ - PhasePercent;
        PhasePercent = filePercent_;
        SetTotal(Percent(DoneUnits, TotalUnits));
    }
}

// A full disk is named as the cause of a failed pass whatever the tool made of it: the tool's
// words (some blame their input for the write that failed), or, once what it wrote is gone, no
// room left at all.
bool ConversionRun::PassFoundDiskFull() const {
    if (NoSpaceLeftIn(FolderOf(passOutput_)))
        return true;
    if (inProcessPass_)
        return wmaDiskFull_ || wmaFailure_.contains(ErrorText(ENOSPC));
    return ToolFoundDiskFull(toolName_, runner_->LastOutputTail());
}

QString ConversionRun::PassFailureReason() const {
    const QString diskFull =
        PassFoundDiskFull() ? DiskFullReason(passOutput_, passIntoIntermediate_) : QString();
    if (inProcessPass_) {
        const QString failed = RunMessages::Tr(RunMessages::kWmaFailed);
        const QString why = diskFull.isEmpty() ? wmaFailure_ : diskFull;
        return why.isEmpty() ? failed : failed + QStringLiteral(": ") + why;
    }
    const ProcessExit exit = runner_->LastExit();
    QString reason;
    switch (exit.how) {
    case ProcessExit::How::NotStarted:
        return RunMessages::Format(RunMessages::kNotStarted, {toolName_});
    case ProcessExit::How::Killed:
        reason = RunMessages::Format(RunMessages::kKilled, {toolName_, exit.signal});
        break;
    case ProcessExit::How::Exited:
        reason = exit.code != 0
                     ? RunMessages::Format(RunMessages::kExitStatus, {toolName_, exit.code})
                     : RunMessages::Format(RunMessages::kNoOutput, {toolName_});
        break;
    }
    const QString cause = diskFull.isEmpty()
                              ? ToolFailureCause(toolName_, runner_->LastOutputTail(), passFiles_)
                              : diskFull;
    return cause.isEmpty() ? reason : reason + QStringLiteral(":\n") + cause;
}

void ConversionRun::Problem(const QString& path, const QString& reason, RunOutcome outcome) {
    report_.push_back({path, outcome, reason});
}

void ConversionRun::ReportProblems() {
    if (report_.empty())
        return;
    const RunReport report = std::exchange(report_, {});
    QStringList lines;
    for (const RunReportRow& row : report)
        lines << row.file + QStringLiteral(": ") + row.reason;
    emit Problems(lines);
    emit LogText(RunReportText(report));
    if (job_.takeReport)
        job_.takeReport(report);
    else
        ShowRunReport(dialogParent_, AppCaption, report);
}

// What a failed, skipped or stopped file leaves goes: the hidden files of the tool that ran
// and, when asked, the output made for the file (never what stands under its name).
void ConversionRun::RemoveLeftovers(bool includingOutput) {
    const long pid = runner_->LastPid();
    if (!passFolders_)
        return;
    if (!inProcessPass_ && pid > 0) {
        RemoveHiddenFiles(*passFolders_, pid);
        // A tool that is still ending may write until it has gone (a frozen one until it is
        // killed): what it left goes again then, however late that is.
        runner_->WhenToolGone([folders = passFolders_, pid] { RemoveHiddenFiles(*folders, pid); });
    }
    if (includingOutput)
        RemoveOutput();
}

// The file made for the current row's output, in the output folder as it was when the row
// started: its hidden name passed to the tool, and the path readers and writers reach it by.
bool ConversionRun::MakeOutput(const ConversionItem& item, const QString& extension,
                               bool replacing) {
    output_ = MakeHiddenOutput(TargetFile);
    if (!output_.Valid()) {
        const int error = errno;
        CurrentFileFailed = true;
        failReason_ = error == ENOSPC
                          ? DiskFullReason(TargetFile, false)
                          : RunMessages::Format(RunMessages::kNoOutputFile, {ErrorText(error)});
        return false;
    }
    slot_ = SlotOf(TargetFile,
                   item.outputBaseName.isEmpty() ? FileBaseName(SourceFile) : item.outputBaseName,
                   extension, item.replaces);
    if (replacing)
        slot_.replaces = output_.File().Folder().KeyOf(Encoded(FileNameOf(TargetFile)));
    return true;
}

QString ConversionRun::OutputToolPath() const {
    return QFile::decodeName(output_.Path().c_str());
}

QString ConversionRun::OutputReadPath() const {
    return QFile::decodeName(output_.File().NamePath().c_str());
}

// The output as the window shows it: its name, not the hidden one it is written under.
QString ConversionRun::ShownOutput(const QString& passOutput) const {
    return passOutput == OutputToolPath() ? TargetFile : passOutput;
}

// The Plugins tools fill the file made for them, but a tool dropped into Plugins by the user
// may put a new file in its place: what it put there is the row's output from now on.
void ConversionRun::TakeToolOutput() {
    if (output_.Valid() && !inProcessPass_ && !runner_->ProcessRunning() &&
        !output_.File().StillThere())
        output_.Adopt();
}

void ConversionRun::RemoveOutput() {
    if (!output_.Valid())
        return;
    TakeToolOutput();
    output_.Remove();
    output_ = {};
}

// Tags go into the output while it is still the run's own; a writer that rewrites the file
// makes a copy that takes its place, registered with the guard meanwhile.
bool ConversionRun::WriteOutputTags() {
    GuardedScratch scratch;
    const bool written =
        output_.File().StillThere() && WriteTargetTags(OutputReadPath(), tags_, &scratch);
    if (!output_.File().StillThere())
        output_.Adopt();
    return written;
}

bool ConversionRun::WouldDeleteSource(const ConversionItem& item) const {
    return job_.options.deleteSource && !item.temporarySource && !SameFile(SourceFile, TargetFile);
}

// The output that passed its check is tagged while it is still the run's own, then given its
// name, and its source deleted when asked.
void ConversionRun::KeepOutput(const ConversionItem& item, const OutputCheck& check) {
    QStringList warnings;
    if (check.Warns())
        warnings << check.Reason();
    if (const QString note = FormatNote(SourceFile, OutputReadPath(), check, job_.options.commands);
        !note.isEmpty())
        warnings << note;
    const bool tagsWritten = !job_.options.copyTags ||
                             LowerExtension(TargetFile) == QLatin1String(".wav") ||
                             WriteOutputTags();
    const QString settled = TargetFile;
    const PlaceRules rules{job_.options.outputExists, check.Replaces(), SourceFile, dialogParent_,
                           [this] { return !ConversionRunning; }};
    const PlacedOutput placed = PlaceOutput(output_, slot_, rules);
    if (placed.outcome != PlacedOutput::Outcome::Placed) {
        RemoveOutput();
        if (!ConversionRunning)
            return;
        CurrentFileFailed = true; // passed over, as by the answer Skip at the row's start
        if (placed.outcome == PlacedOutput::Outcome::Skipped) {
            emit RowSkipped(item.row);
            return;
        }
        // The name it could not take: the settled one, or one the user gave at the end.
        Problem(SourceFile, placed.error == ENOSPC
                                ? DiskFullReason(placed.path, false)
                                : RunMessages::Format(RunMessages::kNotPlaced,
                                                      {placed.path, ErrorText(placed.error)}));
        emit RowFailed(item.row, false);
        return;
    }
    output_ = {};
    TargetFile = placed.path;
    runOutputs_ << TargetFile;
    if (slot_.replaces && !check.Replaces()) {
        // An output the source cannot vouch for keeps the older one: say why.
        if (!check.Warns() && !check.SourceKeptBecause().isEmpty())
            warnings << check.SourceKeptBecause();
        warnings << StringsFormat("205", "the existing output was kept; the new one is %s",
                                  {TargetFile});
    } else if (TargetFile != settled) {
        Problem(SourceFile,
                RunMessages::Format(RunMessages::kPlacedElsewhere, {TargetFile, settled}),
                RunOutcome::Renamed);
    }
    if (!tagsWritten) {
        Warn("6", "Cannot write tags to file:", TargetFile);
        Problem(SourceFile, RunMessages::Format(RunMessages::kTagsNotWrittenTo, {TargetFile}),
                RunOutcome::Warning);
    }
    if (!warnings.isEmpty()) {
        // What was made stays, and so does the source.
        if (WouldDeleteSource(item))
            warnings << RunMessages::Tr(RunMessages::kKeptForWarning);
        Problem(SourceFile, warnings.join(QStringLiteral("; ")), RunOutcome::Warning);
        emit RowConvertedWithWarning(item.row, TargetFile);
    } else {
        KeepOrDeleteSource(item, check, tagsWritten, placed);
        emit RowSucceeded(item.row, TargetFile);
    }
}

// The output placed stands under its name, as the very file placed.
bool ConversionRun::OutputStillPlaced(const PlacedOutput& placed) const {
    return placed.folder.KeyOf(Encoded(FileNameOf(placed.path))) == placed.key;
}

void ConversionRun::KeepOrDeleteSource(const ConversionItem& item, const OutputCheck& check,
                                       bool tagsWritten, const PlacedOutput& placed) {
    if (!WouldDeleteSource(item))
        return;
    // The source as it was when its row started, in the folder it was in then.
    const std::string sourceName = Encoded(FileNameOf(SourceFile));
    const std::optional<FileKey> source = sourceFolder_.KeyOf(sourceName);
    QString keptBecause = check.SourceKeptBecause();
    if (keptBecause.isEmpty() && !tagsWritten)
        keptBecause = RunMessages::Tr(RunMessages::kTagsNotWritten);
    if (keptBecause.isEmpty() && !OutputStillPlaced(placed))
        keptBecause = RunMessages::Tr(RunMessages::kOutputGone);
    if (keptBecause.isEmpty() && (IdentityOf(SourceFile) != sourceId_ || !source ||
                                  *source != FileKey{sourceId_.device, sourceId_.inode}))
        keptBecause = RunMessages::Tr(RunMessages::kSourceChanged);
    if (!keptBecause.isEmpty()) {
        Problem(SourceFile, RunMessages::Format(RunMessages::kDeletionSkipped, {keptBecause}),
                RunOutcome::SourceNotDeleted);
        return;
    }
    // A source that stays is a row of the report, not a box of its own for every file.
    if (!sourceFolder_.RemoveIf(sourceName, *source)) {
        emit LogText(StringsText("7", "Cannot delete file:") + '\n' + SourceFile);
        Problem(SourceFile,
                RunMessages::Tr(FolderWritable(FolderOf(SourceFile))
                                    ? RunMessages::kNotDeleted
                                    : RunMessages::kFolderReadOnly),
                RunOutcome::SourceNotDeleted);
    }
}

// Measures the output, the very file made for it: the length it holds and, for a lossless
// source, whether it kept the source's samples.
OutputCheck ConversionRun::CheckFinishedOutput() {
    const bool lossless = sourceFacts_.depth && sourceFacts_.depth->lossless;
    return CheckOutput(sourceFacts_, MeasureAudio(OutputReadPath(), lossless));
}

// Names an output may not take: the outputs this run wrote and the other sources of the run.
QStringList ConversionRun::NamesTaken(const ConversionItem& item) const {
    QStringList taken = runOutputs_;
    for (const ConversionItem& other : job_.items)
        if (&other != &item)
            taken << other.source;
    return taken;
}

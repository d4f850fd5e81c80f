#pragma once

#include "common/JobOptions.h"
#include "common/Tags.h"
#include "convert/Commands.h"
#include "convert/InProcessWma.h"
#include "convert/OutputCheck.h"
#include "convert/RowOutput.h"
#include "convert/RunReport.h"
#include "convert/ToolOutput.h"
#include "platform/spawn/LeftoverGuard.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProcessRunner;
class QTimer;
class QWidget;

// One file of a conversion job.
struct ConversionItem {
    QString source;
    int row = -1;               // the caller's number for it (the list row), handed back in signals
    QString outputBaseName;     // empty: the source's base name
    std::optional<TagSet> tags; // empty: read from the source when tags are copied
    // A source made for the job (a track read from a CD): removed once its file is done,
    // whatever the outcome, while it is still that very file.
    std::shared_ptr<GuardedFile> temporarySource;
    // The output's name when the caller settled it before the item reached the run (a track
    // read from a CD: before it was read), and the file that stood there then which the user
    // chose to replace. Empty: the run settles the name when the item starts.
    QString settledOutput;
    std::optional<FileKey> replaces;
};

// `path`, a file made for the job by its caller, as a temporary source (tests).
std::shared_ptr<GuardedFile> TemporarySource(const QString& path);

// Everything a conversion runs from, taken when it starts.
struct ConversionJob {
    std::vector<ConversionItem> items; // in order
    int outFormat = 0;
    QString outDirText; // the output folder as typed; empty: beside each source
    ConversionOptions options;
    // Asked before each item is started; an item it refuses is passed over. Empty: every item.
    std::function<bool(const ConversionItem&)> stillWanted;
    // Takes the run-end report instead of its being shown (a caller that reports on its own).
    std::function<void(const RunReport&)> takeReport;
};

// The conversion engine: works through a job's items one file at a time, each file in one or
// two passes of the outside tools (or of the in-process WMA code), and reports by signals. It
// shows only the message boxes a file's failures call for, over `dialogParent`.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(QWidget* dialogParent, QObject* parent = nullptr);
    ~ConversionRun() override;

    // Starts `job`: its first file after `firstFileDelayMs`, from the event loop. A run still
    // going is stopped first.
    void Start(ConversionJob job, int firstFileDelayMs = 0);
    // Ends the run: the running tool is ended and the intermediate file deleted. Emits Stopped.
    void Stop();
    // Stop for a program that is ending: the rows gathered for the run-end report are dropped,
    // so that nothing waits for a user.
    void StopForExit();
    // Passes over the current file.
    void Skip();

    bool Running() const { return ConversionRunning; }
    // True while a pass of this run works: an outside tool or an in-process WMA pass.
    bool PassRunning() const { return passRunning_; }
    // The caller's row of the item worked on, -1 before the first.
    int CurrentRow() const { return currentRow_; }
    const ConversionJob& Job() const { return job_; }

    // Run state.
    QString SourceFile, TargetFile;
    bool EncodePending = false;
    bool StopRequested = false;
    bool SkipRequested = false;
    bool CurrentFileFailed = false;

signals:
    // A file is taken up: `number` counts from 1 to `count`.
    void FileStarted(int row, const QString& source);
    void FileCounter(int number, int count);
    // A pass starts: its input and output and the action text.
    void PassStarted(const QString& input, const QString& output, const QString& action);
    void FilePercent(int percent);
    void FileIndeterminate(bool on);
    void OutputSize(const QString& text);
    // The run's total, from its units.
    void TotalPercent(int percent);
    void RowSucceeded(int row, const QString& output);
    // A file converted with a warning (an output whose length differs from its source's, or
    // that could not keep its samples): the output stays, the source is never deleted for it.
    void RowConvertedWithWarning(int row, const QString& output);
    // A file that failed (or whose source is missing): the row is marked failed.
    void RowFailed(int row, bool sourceMissing);
    // A file passed over by Skip, or by the answer for an existing output: no failure.
    void RowSkipped(int row);
    // Every warning shown, also for a caller that keeps a log.
    void LogText(const QString& text);
    // The output folder typed did not exist and was made for this run.
    void OutputFolderCreated();
    // Just before Finished or Stopped, when files failed or sources were kept: one line a file,
    // "path: reason". The run also shows them in its run-end report (ShowRunReport).
    void Problems(const QStringList& lines);
    // The last item is done (Finished) or the run was stopped (Stopped); nothing follows.
    void Finished(bool allSucceeded);
    void Stopped();

protected:
    void customEvent(QEvent* e) override;

private:
    void ConvertNextFile();
    bool StartRow(const ConversionItem& item);
    void StartDecoding(const Pass& pass);
    void StartEncoding(bool afterDecode);
    void StartInProcess(std::function<void()> pass);
    void ProcessFinished();
    void EndOfFile();
    void GoOnAfterFile();
    void FinishConversion();
    void TimerConvTimer();
    void DeleteIntermediate(bool report);
    void DeleteTemporarySource(const ConversionItem& item);
    void PassOver(const QString& ext);
    void SetFilePercent(int percent);
    void SetFileIndeterminate(bool on);
    void SetTotal(int percent);
    void Warn(const char* key, const char* english, const QString& path);
    void ShowWarning(const QString& text);
    void EndTool();
    bool MakeIntermediate(const QString& source);
    void TakeIntermediate();
    WmaPassWindow WmaWindow();
    bool LastPassSucceeded(const QString& output) const;
    bool MakeOutput(const ConversionItem& item, const QString& extension, bool replacing);
    QString OutputToolPath() const;
    QString OutputReadPath() const;
    QString ShownOutput(const QString& passOutput) const;
    void TakeToolOutput();
    void RemoveOutput();
    bool WriteOutputTags();
    void KeepOutput(const ConversionItem& item, const OutputCheck& check);
    bool OutputStillPlaced(const PlacedOutput& placed) const;
    QString PassFailureReason() const;
    bool PassFoundDiskFull() const;
    void Problem(const QString& path, const QString& reason,
                 RunOutcome outcome = RunOutcome::Failed);
    void ReportProblems();
    void RemoveLeftovers(bool includingOutput);
    // The user asked for the source to go once its output is good.
    bool WouldDeleteSource(const ConversionItem& item) const;
    void KeepOrDeleteSource(const ConversionItem& item, const OutputCheck& check, bool tagsWritten,
                            const PlacedOutput& placed);
    OutputCheck CheckFinishedOutput();
    QStringList NamesTaken(const ConversionItem& item) const;

    QWidget* dialogParent_;
    ConversionJob job_;
    QTimer* TimerConv = nullptr;   // 500 ms: progress of the running pass
    QTimer* startTimer_ = nullptr; // once: the first file
    std::unique_ptr<ProcessRunner> runner_;

    int OutFormat = 0;
    int FilesToConvert = 0;
    int FilesDone = 0; // files started or passed over
    int CurItem = 0;
    int currentRow_ = -1;
    QString InFileArg;
    ToolCommand EncoderCmdLine;
    QString IntermediateFile;  // the intermediate WAV this run made for the current file
    GuardedFile intermediate_; // and the file itself
    TagSet tags_;
    bool ConversionRunning = false;
    bool ProgressIndeterminate = false;
    bool ParseProgress = false;
    int filePercent_ = 0;
    int fileMax_ = 100; // 0 while the file bar shows no percentage
    int totalPercent_ = 0;
    bool passRunning_ = false;
    bool inProcessPass_ = false;
    QString wmaFailure_;       // the library's message of the in-process pass that failed
    bool wmaDiskFull_ = false; // and the disk it wrote to had no room left
    bool nextPassIndeterminate_ = false;
    bool formatRefused_ = false;

    // What the current file started from, to tell what changed under it.
    FileIdentity sourceId_;
    HeldFolder sourceFolder_; // the source's folder as it was then
    AudioFacts sourceFacts_;
    // The current file's output, under a hidden name until it is placed, and its settled name.
    GuardedFile output_;
    OutputSlot slot_;
    QString toolName_;                  // of the newest outside pass
    ToolPassFiles passFiles_;           // of the newest outside pass, for the cause of its failure
    QString passOutput_;                // the file the newest pass writes
    bool passIntoIntermediate_ = false; // and that file is the intermediate WAV
    // Where the current file's passes write, the output's folder first.
    std::shared_ptr<std::vector<HeldFolder>> passFolders_;
    QString failReason_;     // why the current file failed, in plain words
    QStringList runOutputs_; // outputs written by this run: never replaced by it
    RunReport report_;       // for the run-end report
};

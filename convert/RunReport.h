#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// What happened to one file of a run, for the report shown at the run's end.
enum class RunOutcome {
    Failed,           // nothing usable was made
    Warning,          // converted with a warning; the source is kept
    RippedWithErrors, // some sectors could not be read; the file holds what could be
    SourceMissing,    // the source was gone when its turn came
    SourceNotDeleted, // converted, but the source could not be deleted
    Skipped,          // passed over on the user's word
    Renamed,          // converted, under another name than the one it was given
};

struct RunReportRow {
    QString file; // the source (or the track) as the user knows it
    RunOutcome outcome = RunOutcome::Failed;
    QString reason; // plain words, already translated
};

using RunReport = std::vector<RunReportRow>;

// Shows the run-end report over `parent`; an empty report shows nothing.
void ShowRunReport(QWidget* parent, const QString& title, const RunReport& report);

// "Failed", "Converted with a warning", ...: what happened to a row, translated.
QString RunOutcomeText(RunOutcome outcome);
// The report in one line: "3 files failed, 1 file converted with a warning".
QString RunReportSummary(const RunReport& report);
// The summary and every row as plain text, for the clipboard and the log.
QString RunReportText(const RunReport& report);

struct RunReportRequest {
    QWidget* parent = nullptr;
    QString title;
    RunReport report;
};

// Replaces the report dialog, for tests. An empty handler brings the dialog back. Without a
// handler, while message boxes are recorded, the report goes to the recorder as one box.
using RunReportHandler = std::function<void(const RunReportRequest&)>;
// Returns the handler it replaces.
RunReportHandler SetRunReportHandler(RunReportHandler handler);

// Records every report instead of showing it. Installs itself for its lifetime.
class RunReportRecorder {
public:
    RunReportRecorder();
    ~RunReportRecorder();
    RunReportRecorder(const RunReportRecorder&) = delete;
    RunReportRecorder& operator=(const RunReportRecorder&) = delete;

    std::vector<RunReportRequest> reports;

    // The rows of every report, in order.
    RunReport Rows() const;
};

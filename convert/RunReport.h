#pragma once

#include <QString>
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
};

struct RunReportRow {
    QString file;   // the source (or the track) as the user knows it
    RunOutcome outcome = RunOutcome::Failed;
    QString reason; // plain words, already translated
};

using RunReport = std::vector<RunReportRow>;

// Shows the run-end report over `parent`; an empty report shows nothing.
void ShowRunReport(QWidget* parent, const QString& title, const RunReport& report);

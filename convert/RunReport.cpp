/*
 * Turns a run's rows into translated outcome labels, a one-line summary that counts each outcome,
 * and a plain-text listing. It shows the report through a test handler when one is set, as a
 * single message box while message boxes are replaced, and otherwise in the report dialog. The
 * handler lives in one function-local static, which SetRunReportHandler swaps. RunReportRecorder
 * sets it on construction, and its destructor clears it rather than restoring the handler it
 * replaced.
 */
#include "convert/RunReport.h"

#include "common/Shared.h"
#include "convert/RunReportDialog.h"
#include "platform/MessageBox.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

struct LangKey {
    const char* section;
    const char* key;
    const char* english;
};

// The words of each outcome: the row's column, and the summary's part for one and for many.
struct OutcomeWords {
    RunOutcome outcome;
    LangKey what, one, many;
};

// The order here sets the order of parts in the summary whatever the order of the rows; for
// example, two failures and one skip give "2 files failed, 1 file skipped".
constexpr std::array<OutcomeWords, 7> kOutcomes{{
    {RunOutcome::Failed,
     {"Progress", "105", "Failed"},
     {"Progress", "111", "1 file failed"},
     {"Progress", "112", "%d files failed"}},
    {RunOutcome::Warning,
     {"Progress", "106", "Converted with a warning"},
     {"Progress", "113", "1 file converted with a warning"},
     {"Progress", "114", "%d files converted with a warning"}},
    {RunOutcome::RippedWithErrors,
     {"Progress", "107", "Ripped with errors"},
     {"Progress", "115", "1 track ripped with errors"},
     {"Progress", "116", "%d tracks ripped with errors"}},
    {RunOutcome::SourceMissing,
     {"Progress", "108", "Source file missing"},
     {"Progress", "117", "1 source file missing"},
     {"Progress", "118", "%d source files missing"}},
    {RunOutcome::SourceNotDeleted,
     {"Progress", "109", "Source file not deleted"},
     {"Progress", "119", "1 source file not deleted"},
     {"Progress", "120", "%d source files not deleted"}},
    {RunOutcome::Skipped,
     {"Progress", "110", "Skipped"},
     {"Progress", "121", "1 file skipped"},
     {"Progress", "122", "%d files skipped"}},
    {RunOutcome::Renamed,
     {"Progress", "123", "Saved under another name"},
     {"Progress", "124", "1 file saved under another name"},
     {"Progress", "125", "%d files saved under another name"}},
}};

const OutcomeWords& WordsOf(RunOutcome outcome) {
    for (const OutcomeWords& w : kOutcomes)
        if (w.outcome == outcome)
            return w;
    // An outcome missing from the table falls back to the words of Failed.
    return kOutcomes[0];
}

RunReportHandler& Handler() {
    // Empty until a handler is set, which is why ShowRunReport tests it before calling it.
    static RunReportHandler handler;
    return handler;
}

} // namespace

QString RunOutcomeText(RunOutcome outcome) {
    const LangKey& k = WordsOf(outcome).what;
    return LangText(k.section, k.key, k.english);
}

QString RunReportSummary(const RunReport& report) {
    QStringList parts;
    for (const OutcomeWords& w : kOutcomes) {
        // One pass over all rows for each of the seven outcomes.
        const auto count = std::count_if(report.begin(), report.end(), [&](const RunReportRow& r) {
            return r.outcome == w.outcome;
        });
        // A count of zero adds no part, so an outcome absent from the report leaves no trace, and
        // a report with no rows gives an empty summary.
        if (count == 1)
            parts << LangText(w.one.section, w.one.key, w.one.english);
        else if (count > 1)
            parts << LangFormat(w.many.section, w.many.key, w.many.english, {int(count)});
    }
    return parts.join(QStringLiteral(", "));
}

QString RunReportText(const RunReport& report) {
    QString text = RunReportSummary(report) + QStringLiteral("\n");
    for (const RunReportRow& row : report) {
        // Each row is a blank line, then the file, then its outcome indented by four spaces.
        text += QStringLiteral("\n") + row.file + QStringLiteral("\n    ") +
                RunOutcomeText(row.outcome);
        if (!row.reason.isEmpty())
            text += QStringLiteral(": ") +
                    QString(row.reason).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        text += QLatin1Char('\n');
    }
    return text;
}

void ShowRunReport(QWidget* parent, const QString& title, const RunReport& report) {
    if (report.empty())
        return;
    // A handler takes precedence over both the message box and the dialog.
    if (Handler()) {
        Handler()({parent, title, report});
        return;
    }
    // A test that records message boxes never waits on a dialog.
    if (MessageBoxesReplaced()) {
        ShowMessageBox(parent, RunReportText(report), title, MsgIcon::Warning);
        return;
    }
    RunReportDialog dialog(parent, title, report);
    // Modal: exec returns only once the user closes the dialog.
    dialog.exec();
}

RunReportHandler SetRunReportHandler(RunReportHandler handler) {
    // std::exchange installs the new handler and hands back the old one, so a caller can put it
    // back afterwards.
    return std::exchange(Handler(), std::move(handler));
}

RunReportRecorder::RunReportRecorder() {
    // The lambda captures `this`, which is why copying is deleted; requests pile up in the order
    // they arrive.
    SetRunReportHandler([this](const RunReportRequest& r) { reports.push_back(r); });
}

RunReportRecorder::~RunReportRecorder() {
    SetRunReportHandler({});
}

RunReport RunReportRecorder::Rows() const {
    // Concatenates the rows of all recorded requests, earliest request first.
    RunReport rows;
    for (const RunReportRequest& r : reports)
        rows.insert(rows.end(), r.report.begin(), r.report.end());
    return rows;
}

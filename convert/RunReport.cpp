#include "convert/RunReport.h"

#include "convert/RunMessages.h"
#include "platform/MessageBox.h"

#include <QStringList>

void ShowRunReport(QWidget* parent, const QString& title, const RunReport& report) {
    if (report.empty())
        return;
    QStringList lines;
    for (const RunReportRow& row : report)
        lines << row.file + QStringLiteral(": ") + row.reason;
    ShowMessageBox(parent,
                   QString::fromUtf8(RunMessages::kHeading) + QStringLiteral("\n\n") +
                       lines.join(QLatin1Char('\n')),
                   title, MsgIcon::Warning);
}

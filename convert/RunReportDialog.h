#pragma once

#include "convert/RunReport.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// The run-end report: a summary line over a scrolling list of the files (file, what happened,
// why), a Copy button and OK. A file shows as its name whole over its folder shortened. It never
// grows past the screen it is shown on.
class RunReportDialog : public QDialog {
    Q_OBJECT
public:
    RunReportDialog(QWidget* parent, const QString& title, const RunReport& report);

    QLabel* lblSummary = nullptr;
    QTableWidget* sgReport = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnOK = nullptr;

    // What the file column shows of a row: the file's name whole, then its folder as it fits.
    QStringList FileCellLines(int row) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillRows();
    void FitToScreen();
    void CopyReport();

    RunReport report_;
};

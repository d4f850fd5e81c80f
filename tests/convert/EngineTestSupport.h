#pragma once

#include "convert/Progress.h"
#include "convert/RunReport.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DesktopRecorder;
class MessageBoxRecorder;
class RunReportRecorder;
class QTemporaryDir;
class ProgramUnderTest;

class QTableWidget;

// Settings of a run as the tests set them up: options and main-window fields.
struct RunSetup {
    int outFormat = 0;
    QString outDir;       // empty: beside the source
    int outputExists = 0; // Rename: no test waits on the dialog unasked
    int convComplete = 2; // Do nothing
    bool copyTags = false;
    bool deleteSource = false;
    bool clearGrid = false;
};
void ApplyRunSetup(const RunSetup& setup);

// Presses Convert and returns when the progress window has closed. While it is up, `step` is
// called every few milliseconds until it returns true. A run still going after `timeoutMs` is
// stopped and the call returns false.
bool RunConversion(const std::function<bool()>& step = {}, int timeoutMs = 60000);

// The colour at the top of a row's cells, or an invalid colour when the row has none.
QColor RowTopColour(int row);

// Writes `bytes` bytes to `path`.
void WriteFile(const QString& path, int bytes = 100);

// Records what the progress window shows whenever a pass ends (before the engine takes it).
class PassWatcher : public QObject {
public:
    PassWatcher();
    ~PassWatcher() override;
    QStringList currentFile; // lblCurrentFile
    QStringList titles;      // every title the main window took during the run
    QList<int> rows;         // the row being converted
    QList<int> topRows;      // the list's top row
    QList<int> bottomRows;   // the row at the bottom of the list's view, -1 for none

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The base of the engine's test classes: the program started with the tools of `pluginsDir`,
// and for each test a desktop recorder, a message-box recorder and a fresh folder `dir`.
class EngineTest : public QObject {
public:
    EngineTest();
    ~EngineTest() override;

protected:
    void StartProgram(const QString& pluginsDir);
    void EndProgram();
    bool StartScratch(); // false when no folder could be made
    void EndScratch();
    // The row of `file` in the run-end reports; a row without a file when there is none.
    RunReportRow ReportRowOf(const QString& file) const;

    std::unique_ptr<ProgramUnderTest> program;
    std::unique_ptr<DesktopRecorder> desktop;
    std::unique_ptr<MessageBoxRecorder> boxes;
    std::unique_ptr<RunReportRecorder> reports; // the run-end reports
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir; // ends in "/"
};

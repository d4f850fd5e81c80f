#pragma once

#include "convert/Progress.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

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

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

/*
 * Helpers that drive the program's conversion in tests through its frmMain, frmOptions and
 * frmProgress windows. ApplyRunSetup copies a RunSetup into their widgets, and RunConversion
 * presses Convert while a timer feeds steps and enforces the time limit. PassWatcher listens to
 * the run object's events to take a snapshot of the windows each time a pass ends. EngineTest
 * pairs StartProgram with EndProgram around the program, and StartScratch with EndScratch around
 * each test's recorders and temporary folder.
 */
#include "EngineTestSupport.h"

#include "app/Main.h"
#include "convert/Commands.h"
#include "convert/Progress.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "settings/Options.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

void ApplyRunSetup(const RunSetup& setup) {
    frmMain->cbFormatSel->setCurrentIndex(setup.outFormat);
    if (setup.outDir.isEmpty())
        frmMain->ShowSameAsSource();
    else
        frmMain->edOutDir->setText(setup.outDir);
    frmOptions->cbOutputExists->setCurrentIndex(setup.outputExists);
    frmOptions->cbConvComplete->setCurrentIndex(setup.convComplete);
    frmOptions->chbPrCopyTags->setChecked(setup.copyTags);
    frmOptions->chbPrDelSource->setChecked(setup.deleteSource);
    frmOptions->chbPrClearGrid->setChecked(setup.clearGrid);
}

bool RunConversion(const std::function<bool()>& step, int timeoutMs) {
    std::function<bool()> pending = step;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(2);
    // The timer can only fire while gbtnConvertClick processes events, so it must be started
    // before the click. It is destroyed on return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Steps wait until the progress window is showing.
        if (!frmProgress->isVisible())
            return;
        if (pending && pending())
            pending = nullptr;
        // `timedOut` makes the stop happen only once, however many ticks follow.
        if (clock.elapsed() > timeoutMs && !timedOut) {
            timedOut = true;
            // Another open modal window, such as a message box, is closed first so that the stop
            // click can take effect.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != frmProgress)
                modal->close();
            frmProgress->btnStopClick();
        }
    });
    poll.start();
    frmMain->gbtnConvertClick();
    return !timedOut;
}

QColor RowTopColour(int row) {
    const QTableWidgetItem* item = frmMain->sg->item(row, colName);
    const QGradient* gradient = item ? item->background().gradient() : nullptr;
    if (!gradient || gradient->stops().isEmpty())
        return {};
    // The first gradient stop holds the colour at the top of the row's cells.
    return gradient->stops().constFirst().second;
}

void WriteFile(const QString& path, int bytes) {
    QFile f(path);
    // A file that cannot be opened is left as it is.
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(bytes, 'w'));
}

PassWatcher::PassWatcher() {
    frmProgress->Run()->installEventFilter(this);
    connect(frmMain, &QWidget::windowTitleChanged, this,
            [this](const QString& title) { titles << title; });
}

PassWatcher::~PassWatcher() {
    frmProgress->Run()->removeEventFilter(this);
}

// Returning false lets the run object still handle the event, so the snapshot sees the state
// before the engine acts on the finished pass.
bool PassWatcher::eventFilter(QObject* watched, QEvent* e) {
    if (watched == frmProgress->Run() && e->type() == WM_PROCESS_DONE &&
        frmProgress->PassRunning()) {
        currentFile << frmProgress->lblCurrentFile->text();
        rows << frmProgress->Run()->CurrentRow();
        topRows << frmMain->sg->rowAt(0);
        // rowAt gives -1 when no row lies at the view's bottom edge.
        bottomRows << frmMain->sg->rowAt(frmMain->sg->viewport()->height() - 1);
    }
    return false;
}

EngineTest::EngineTest() = default;
EngineTest::~EngineTest() = default;

void EngineTest::StartProgram(const QString& pluginsDir) {
    program = std::make_unique<ProgramUnderTest>();
    SetPluginsDir(pluginsDir);
    SameAsSourceText = QStringLiteral("<Same as source>");
    EncodingText = QStringLiteral("Encoding...");
    DecodingText = QStringLiteral("Decoding...");
}

void EngineTest::EndProgram() {
    // The plugins folder is cleared before the program is destroyed, the reverse of StartProgram.
    SetPluginsDir({});
    program.reset();
}

bool EngineTest::StartScratch() {
    desktop = std::make_unique<DesktopRecorder>();
    boxes = std::make_unique<MessageBoxRecorder>();
    reports = std::make_unique<RunReportRecorder>();
    tmp = std::make_unique<QTemporaryDir>();
    // `dir` is set even when the folder could not be made; callers check the return value.
    dir = tmp->path() + '/';
    return tmp->isValid();
}

void EngineTest::EndScratch() {
    reports.reset();
    boxes.reset();
    desktop.reset();
    // Destroying the QTemporaryDir removes the folder and everything the test wrote into it.
    tmp.reset();
}

RunReportRow EngineTest::ReportRowOf(const QString& file) const {
    // Returns the first matching row, or a default row when there is none.
    for (const RunReportRow& row : reports->Rows())
        if (row.file == file)
            return row;
    return {};
}

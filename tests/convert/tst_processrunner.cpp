/*
 * Tests ProcessRunner by starting a fake tool whose first argument picks what it does, then
 * checking how output is read, input written, ends reported and processes stopped. An Owner widget
 * holds the runner and the progress timer the runner switches on and off. Each WM_PROCESS_DONE the
 * owner receives adds one entry to taken, recording whether TakeProcessDone accepted that end.
 * MessageBoxRecorder captures each box shown, so tests compare texts, icons and parents. init
 * gives every test a fresh Owner and recorder, and cleanup destroys the owner before the recorder.
 */
#include "app/Main.h"
#include "convert/Commands.h"
#include "convert/ProcessRunner.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>

namespace {

// The program path is quoted and each argument is appended through FileArg, so text matches the
// command line that a failure box shows.
ToolCommand FakeTool(const QStringList& arguments) {
    ToolCommand c;
    c.program = QStringLiteral(FAKE_TOOL);
    c.arguments = arguments;
    c.text = '"' + c.program + '"';
    for (const QString& a : arguments)
        c.text += FileArg(a);
    return c;
}

// A process that is gone or only waits to be reaped.
bool ProcessAlive(qint64 pid) {
    // The state letter sits two bytes after the last ')', because the name in parentheses may
    // itself hold ')' or blanks. For "123 (to)ol) S 1", close points at the second ')' and close +
    // 2 is 'S'. A missing file means the pid is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

// Returns 0 while the file is absent or not yet written, so QTRY_VERIFY keeps polling until the
// child has stored its pid.
qint64 ReadPid(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Letters cycle A to Z by offset, so Pattern(0, 3) is "ABC" and Pattern(26, 28) is "AB". This lets
// a test name any slice of the "bytes" output.
QByteArray Pattern(int from, int to) {
    QByteArray s;
    for (int i = from; i < to; ++i)
        s += char('A' + i % 26);
    return s;
}

} // namespace

// An owner window: counts the ends posted to it and hands them to its runner.
class Owner : public QWidget {
public:
    // The runner is given this timer and starts or stops it, which the tests check through
    // isActive.
    Owner() { timer.setInterval(500); }

    QTimer timer;
    // Declared after timer, so it is built after the timer exists and destroyed before it.
    ProcessRunner runner{this, &timer};
    bool autoTake = true;
    QList<bool> taken; // one entry per WM_PROCESS_DONE received
    // Set only when autoTake is false, so a test can hand the end to the runner later through
    // TakeHeld.
    std::unique_ptr<ProcessDoneEvent> held;

    // Overwrites the false entry pushed when the end arrived. It needs at least one received end
    // and a held copy.
    void TakeHeld() { taken.back() = runner.TakeProcessDone(held.get()); }

protected:
    void customEvent(QEvent* e) override {
        if (e->type() != WM_PROCESS_DONE)
            return;
        // Pushed before the runner is asked, so a refused end still counts toward WaitForEnds.
        taken << false;
        if (autoTake) {
            taken.back() = runner.TakeProcessDone(e);
        } else {
            const auto* done = static_cast<ProcessDoneEvent*>(e);
            // Copied because Qt deletes a posted event once customEvent returns.
            held = std::make_unique<ProcessDoneEvent>(done->tag, done->exit);
        }
    }
};

class TestProcessRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<Owner> owner;
    std::unique_ptr<MessageBoxRecorder> boxes;

    // parseProgress false is the decode pass, for which the runner leaves the timer off.
    void Start(const QStringList& arguments, bool parseProgress = true) {
        QVERIFY(owner->runner.StartProcess(FakeTool(arguments), parseProgress));
    }
    // The long timeout covers tools such as the 16 MiB flood.
    void WaitForEnds(int count) { QTRY_COMPARE_WITH_TIMEOUT(owner->taken.size(), count, 20000); }

private slots:
    void initTestCase() { InitMainModule(); }
    void init() {
        owner = std::make_unique<Owner>();
        boxes = std::make_unique<MessageBoxRecorder>();
    }
    void cleanup() {
        owner.reset();
        boxes.reset();
    }

    // 3000 bytes are read in 1023-byte chunks. MP3 and AAC go through 1023 + 1023 + 954 and return
    // the newest chunk, offsets 2046..2999, leaving 0. OGG and TTA take only the first chunk,
    // leaving 3000 - 1023 = 1977.
    void readsNewestChunkOrOneChunkATick_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("left");
        QTest::newRow("MP3 reads 1023, 1023, 954") << int(fmtMP3) << Pattern(2046, 3000) << 0;
        QTest::newRow("AAC reads to the newest") << int(fmtAAC) << Pattern(2046, 3000) << 0;
        QTest::newRow("OGG reads one chunk") << int(fmtOGG) << Pattern(0, 1023) << 1977;
        QTest::newRow("TTA reads one chunk") << int(fmtTTA) << Pattern(0, 1023) << 1977;
    }
    void readsNewestChunkOrOneChunkATick() {
        QFETCH(int, format);
        QFETCH(QByteArray, expected);
        QFETCH(int, left);
        Start({"bytes", "3000"});
        // All 3000 bytes must be waiting first, so the chunk split does not depend on timing.
        QTRY_COMPARE(owner->runner.BytesWaiting(), 3000);
        QCOMPARE(owner->runner.ReadProcessOutput(format).toLatin1(), expected);
        QCOMPARE(owner->runner.BytesWaiting(), left);
        owner->runner.StopProcess();
        QVERIFY(boxes->boxes.empty());
    }

    void nothingWaitingReadsNothing() {
        // "deaf" prints nothing and keeps running. An empty read neither warns nor ends it, so the
        // test must terminate it itself.
        Start({"deaf"});
        QCOMPARE(owner->runner.ReadProcessOutput(fmtMP3), QString());
        QVERIFY(owner->runner.ProcessRunning());
        QVERIFY(boxes->boxes.empty());
        owner->runner.TerminateProcess();
        owner->runner.StopProcess();
    }

    void normalisesLineEnds_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LF") << "a\nb"
                            << "a\r\nb";
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a\rb";
        // "\n" becomes "\r\n", "\r\n" stays, and the trailing lone "\r" stays.
        QTest::newRow("mixed") << "\n\r\n\r"
                               << "\r\n\r\n\r";
    }
    void normalisesLineEnds() {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        Start({"print", output});
        // BytesWaiting counts the raw bytes before line ends are converted, hence output.size()
        // and not expected.size().
        QTRY_COMPARE(owner->runner.BytesWaiting(), output.size());
        QCOMPARE(owner->runner.ReadProcessOutput(fmtMP3), expected);
        owner->runner.StopProcess();
    }

    void writesExitAsOneZeroPaddedBlock() {
        QTemporaryDir dir;
        const QString file = dir.filePath("stdin.bin");
        Start({"stdin", file});
        QVERIFY(owner->runner.WriteProcessInput(""));
        QVERIFY(owner->runner.WriteProcessInput("exit"));
        WaitForEnds(1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // "exit\r\n" is 6 bytes plus 1018 zeros, one 1024-byte block. The empty write added
        // nothing to the file.
        QCOMPARE(f.readAll(), QByteArray("exit\r\n") + QByteArray(1018, '\0'));
    }

    void missingToolIsReportedAndEnds() {
        ToolCommand c;
        c.program = QStringLiteral("/nonexistent/Plugins/lame");
        c.arguments = {"/m/a.wav", "/m/a.mp3"};
        c.text = R"("/nonexistent/Plugins/lame" "/m/a.wav" "/m/a.mp3")";
        // A tool that cannot start makes StartProcess return false, shows one Error box parented
        // to the owner, and leaves the timer off.
        QVERIFY(!owner->runner.StartProcess(c, true));
        QCOMPARE(boxes->Texts(), QStringList{"Cannot create process:\n" + c.text});
        QCOMPARE(boxes->boxes[0].icon, MsgIcon::Error);
        QCOMPARE(boxes->boxes[0].caption, AppCaption);
        QCOMPARE(boxes->boxes[0].parent, owner.get());
        QVERIFY(!owner->timer.isActive());
        // The owner is told, so its run goes on with the file failed.
        WaitForEnds(1);
        QCOMPARE(owner->taken, QList<bool>{true});
        QCOMPARE(owner->runner.LastExit().how, ProcessExit::How::NotStarted);
        QVERIFY(!owner->runner.LastExit().Succeeded());
    }

    void oneEndPerProcessWithItsStatus() {
        Start({"exit", "3"});
        QVERIFY(owner->timer.isActive());
        WaitForEnds(1);
        // The pause gives a second end time to arrive, which the comparison would catch.
        QTest::qWait(100);
        QCOMPARE(owner->taken, QList<bool>{true});
        QVERIFY(!owner->runner.ProcessRunning());
        QVERIFY(!owner->timer.isActive());
        QCOMPARE(owner->runner.LastExit().how, ProcessExit::How::Exited);
        QCOMPARE(owner->runner.LastExit().code, 3);
    }

    void decodePassLeavesTimerOff() {
        Start({"exit", "0"}, false);
        QVERIFY(!owner->timer.isActive());
        WaitForEnds(1);
        QVERIFY(owner->runner.LastExit().Succeeded());
    }

    void tickAfterTheEndReadsNothingAndShowsNoBox() {
        // With ends held rather than taken, the runner still treats the tool as running.
        owner->autoTake = false;
        Start({"exit", "0"});
        WaitForEnds(1);
        QVERIFY(owner->runner.ProcessRunning());
        // A tick arriving between the posted end and its taking reads nothing and shows no box.
        QCOMPARE(owner->runner.ReadProcessOutput(fmtMP3), QString());
        QVERIFY(boxes->boxes.empty());
        owner->TakeHeld();
        QCOMPARE(owner->taken, QList<bool>{true});
    }

    // A progress tick that comes after the tool printed why it failed, and before its end,
    // takes the output it reads; the report still finds the tool's last lines.
    void tailKeepsWhatATickTook_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("output");
        const QByteArray reason = "oggenc: the WAV file's samples cannot be decoded\n";
        QByteArray progress;
        // Repeats CR-ended progress lines until they fill at least three chunks.
        while (progress.size() < 3 * ProcessRunner::kChunkSize)
            progress += " [ 12.3%]\r";
        QTest::newRow("one chunk took it all") << int(fmtOGG) << reason;
        QTest::newRow("one chunk cut the reason")
            << int(fmtOGG) << progress.left(ProcessRunner::kChunkSize - 10) + reason;
        QTest::newRow("all up to the newest chunk") << int(fmtMP3) << progress + reason;
    }
    void tailKeepsWhatATickTook() {
        QFETCH(int, format);
        QFETCH(QByteArray, output);
        Start({"print", QString::fromLatin1(output)});
        QTRY_COMPARE(owner->runner.BytesWaiting(), output.size());
        owner->runner.ReadProgress(format);
        QVERIFY(owner->runner.WriteProcessInput("exit"));
        WaitForEnds(1);
        // The tail is the last kTailSize bytes of all output, including the part ReadProgress
        // consumed.
        QCOMPARE(owner->runner.LastOutputTail(), output.right(ProcessRunner::kTailSize));
    }

    void readWithoutProcessWarns() {
        QCOMPARE(owner->runner.ReadProcessOutput(fmtMP3), QString());
        // A read with no process warns with this text, unlike the silent empty read of a running
        // tool.
        QCOMPARE(boxes->Texts(), QStringList{"Read: Server is not started"});
        QCOMPARE(boxes->boxes[0].icon, MsgIcon::Warning);
    }

    void stopWithoutProcessDoesNothing() {
        owner->runner.StopProcess();
        // Gives any wrongly posted end time to reach the owner.
        QTest::qWait(50);
        QVERIFY(owner->taken.isEmpty());
        QVERIFY(boxes->boxes.empty());
    }

    void stopEndsTheToolAndEverythingItStarted() {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("child.pid");
        // "group" starts a child and writes its pid to pidFile. Stopping must end that child as
        // well.
        Start({"group", pidFile});
        qint64 child = 0;
        QTRY_VERIFY((child = ReadPid(pidFile)) > 0);
        QVERIFY(ProcessAlive(child));
        owner->runner.TerminateProcess();
        owner->runner.StopProcess();
        QVERIFY(!owner->runner.ProcessRunning());
        QTRY_VERIFY(!ProcessAlive(child));
        // The end of the stopped tool still reaches the owner (Skip goes on from it).
        WaitForEnds(1);
        QCOMPARE(owner->taken, QList<bool>{true});
        // Even a stopped tool posts an end, and its exit is recorded as Killed.
        QCOMPARE(owner->runner.LastExit().how, ProcessExit::How::Killed);
    }

    // What is to be done once a stopped tool has gone waits for its real end, however late
    // (here a frozen tool, let go on only later), and is done before the tool is reaped, while
    // its process id is still its own; asked for once the tool has gone, it is done at once.
    void actionWaitsForTheToolsRealEnd() {
        Start({"deaf"});
        const pid_t pid = pid_t(owner->runner.LastPid());
        // A stopped process cannot act on the SIGTERM until SIGCONT, which keeps its real end
        // arbitrarily late.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        QTRY_COMPARE(ProcessState(pid), 'T');
        owner->runner.TerminateProcess();
        owner->runner.StopProcess();
        std::atomic<char> stateSeen{0};
        owner->runner.WhenToolGone([&] { stateSeen = ProcessState(pid); });
        QTest::qWait(300);
        // After 300 ms the action still has not run, because the tool has not gone.
        QCOMPARE(stateSeen.load(), char(0));
        QCOMPARE(::kill(pid, SIGCONT), 0); // it takes the SIGTERM it was sent
        // Seeing 'Z' proves the action ran after exit but before the reap.
        QTRY_COMPARE(stateSeen.load(), 'Z');
        bool doneAtOnce = false;
        // Once the tool has gone, the action runs synchronously inside WhenToolGone.
        owner->runner.WhenToolGone([&] { doneAtOnce = true; });
        QVERIFY(doneAtOnce);
    }

    void lateEndOfAStoppedToolIsIgnored() {
        Start({"deaf"});
        // A tool that ignores "exit" does not outlive StopProcess.
        owner->runner.StopProcess();
        Start({"exit", "0"});
        // Two ends arrive, but only the second process's end is accepted.
        WaitForEnds(2);
        // The two ends may come in either order on a busy machine; only the new one counts.
        QCOMPARE(owner->taken.count(true), 1);
        QCOMPARE(owner->taken.count(false), 1);
        QVERIFY(owner->runner.LastExit().Succeeded());
    }

    void megabytesOfOutputNeverBlockTheTool() {
        // The end arrives only if the runner keeps draining 16 MiB of output, so the tool never
        // blocks on a full pipe.
        Start({"flood", QString::number(16 * 1024 * 1024)});
        WaitForEnds(1);
        QCOMPARE(owner->taken, QList<bool>{true});
        QVERIFY(owner->runner.LastExit().Succeeded());
    }

    void keepsTheNewestConsoleTitle() {
        Start({"title"});
        QTRY_COMPARE(owner->runner.ConsoleWindowTitle(), QString("45% (WavPack)"));
        // WavPack progress comes from the newest console title, "45% (WavPack)" giving 45.
        QCOMPARE(owner->runner.ReadProgress(fmtWV), 45);
        owner->runner.StopProcess();
    }

    void readsProgressByTheFormatsRule() {
        const QString output = "  1200/4800  (24%)|  0:01/  0:04|";
        Start({"print", output});
        QTRY_COMPARE(owner->runner.BytesWaiting(), output.size());
        // Formats without a rule leave the output alone.
        QCOMPARE(owner->runner.ReadProgress(fmtFLAC), std::nullopt);
        QCOMPARE(owner->runner.BytesWaiting(), output.size());
        // The MP3 rule takes 24 from "(24%)" and consumes all waiting output.
        QCOMPARE(owner->runner.ReadProgress(fmtMP3), 24);
        QCOMPARE(owner->runner.BytesWaiting(), 0);
        owner->runner.StopProcess();
    }

    void messagesAreTranslatedWithCheckedFormatting() {
        QTemporaryDir dir;
        const QString lng = dir.filePath("test.lng");
        QFile f(lng);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only keys 10, 11 and 13 are given, and key 11 carries a %s.
        f.write("[Strings]\n10=Prozess nicht erstellt:\n11=Nicht gestartet %s\n13=Lesen:\n");
        f.close();
        LangIni = std::make_unique<IniFile>(lng);
        ToolCommand missing;
        missing.program = "/nonexistent/faac";
        missing.text = R"("/nonexistent/faac")";
        owner->runner.StartProcess(missing, true);
        owner->runner.ReadProcessOutput(fmtMP3);
        // The empty IniFile is restored before any check can return early, so later tests see
        // English.
        LangIni = std::make_unique<IniFile>();
        // Key 11 holds a placeholder the text has no value for: its English default is used.
        QCOMPARE(boxes->Texts(), (QStringList{"Prozess nicht erstellt:\n" + missing.text,
                                              "Lesen: Server is not started"}));
        WaitForEnds(1);
    }

    void fileNamesReachTheToolAsOneArgument_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << int(fmtMP3) << R"(a "quoted" name)";
        QTest::newRow("dollar") << int(fmtMP3) << "$HOME $(touch pwned)";
        QTest::newRow("backquote") << int(fmtMP3) << "`touch pwned`";
        QTest::newRow("blanks") << int(fmtMP3) << "  two  blanks ";
        QTest::newRow("newline") << int(fmtMP3) << "new\nline";
        QTest::newRow("leading dash") << int(fmtMP3) << "-leading";
        // FLAC's output goes inside a --output-name= switch, so the name must survive being glued
        // to it.
        QTest::newRow("glued to a switch") << int(fmtFLAC) << R"(-x "y" $z `w`)";
    }
    void fileNamesReachTheToolAsOneArgument() {
        QFETCH(int, format);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("Plugins"));
        const QString plugins = dir.filePath("Plugins");
        // Tools named lame and flac in a Plugins directory are links to the fake tool, so
        // BuildEncoderCommand finds them there.
        for (const char* tool : {"lame", "flac"})
            QVERIFY(QFile::link(FAKE_TOOL, plugins + '/' + tool));
        SetPluginsDir(plugins);
        const QString log = dir.filePath("args.log");
        // The fake tool logs each argument ended by a NUL byte.
        qputenv("FAKE_TOOL_LOG", QFile::encodeName(log));

        CommandOptions options;
        options.mp3Switches = " -b 128 -m j";
        options.flacSwitches = " -5";
        // The leading "-" checks that a name that looks like a switch reaches the tool unchanged.
        const QString input = "-" + name + ".wav";
        const QString output = dir.filePath(name + OutputExtension(format, 0));
        const ToolCommand command = BuildEncoderCommand(format, input, output, options);
        QVERIFY(owner->runner.StartProcess(command, true));
        WaitForEnds(1);
        // Reset before the checks so a failing QVERIFY cannot leave the plugins directory set for
        // later tests.
        SetPluginsDir({});
        QVERIFY(owner->runner.LastExit().Succeeded());

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> got = f.readAll().split('\0');
        // The trailing NUL leaves an empty last piece after the split.
        got.removeLast();
        const QStringList expected = format == fmtMP3
                                         ? QStringList{"-b", "128", "-m", "j", input, output}
                                         : QStringList{"--output-name=" + output, "-5", input};
        QStringList gotText;
        for (const QByteArray& a : got)
            gotText << QFile::decodeName(a);
        QCOMPARE(gotText, expected);
        // No "pwned" file means no shell expanded $(...) or backquotes in either directory.
        QVERIFY(!QFile::exists(dir.filePath("pwned")));
        QVERIFY(!QFile::exists("pwned"));
    }
};

QTEST_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"

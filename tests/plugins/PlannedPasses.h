#pragma once

// Runs the passes the converter plans for one file, through the real Plugins tools and the
// in-process WMA routines, without the engine's window.

#include "convert/Commands.h"
#include "convert/InProcessWma.h"
#include "platform/MessageBox.h"

#include <QFile>
#include <QProcess>

// Runs a program to its end; true when it ended well. `output` gets the end of what it printed.
inline bool RunProgram(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.closeWriteChannel();
    const bool ok =
        p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAll()).right(600);
    return ok;
}

// The switch strings of the options as they come; APE sources re-encoded at `apeLevel`.
inline CommandOptions SwitchesAsTheyCome(const QString& apeLevel = "3000") {
    CommandOptions o;
    o.mp3Switches = " -b 128 -m j";
    o.oggSwitches = " -q4";
    o.flacSwitches = " -5";
    o.apeSwitches = " -c2000";
    o.mpcSwitches = " --standard";
    o.spxSwitches = " --quality 8 --comp 3 --nframes 1";
    o.wvSwitches = " -h";
    o.aacSwitches = " -q 100";
    o.apeConvertLevel = apeLevel;
    return o;
}

// The WMA bit rate of the options' default item, 128 kbit/s.
inline constexpr int kWmaAttributes = 4;

// Runs one in-process WMA pass: a decode into a WAV, or an encode into a WMA file. Empty when it
// succeeded, else what it said.
inline QString RunInProcessPass(const Pass& pass) {
    MessageBoxRecorder boxes;
    bool failed = false;
    WmaPassWindow window;
    window.currentFileFailed = &failed;
    window.pumpEvents = [] {};
    if (pass.output.endsWith(QLatin1String(".wma"), Qt::CaseInsensitive))
        EncodeWavToWma(window, pass.input, pass.output, kWmaAttributes);
    else
        DecodeWmaToWav(window, true, pass.input, pass.output);
    return failed ? "in-process pass " + pass.input + ": " + boxes.Texts().join('|') : QString();
}

// Runs the passes the converter plans from `source` to `output` in `format`; empty when all
// succeeded, else the failing command and what it printed.
inline QString ConvertWithPlannedPasses(const QString& source, int format, const QString& output,
                                        const CommandOptions& options) {
    const PassPlan plan = PlanPasses(source, format, output, IntermediateWavName(output), options);
    if (plan.kind != PassPlan::Kind::Passes)
        return "no passes planned";
    QString failure;
    for (const Pass& pass : plan.passes) {
        if (pass.inProcess) {
            failure = RunInProcessPass(pass);
        } else {
            QString printed;
            if (!RunProgram(pass.command.program, pass.command.arguments, &printed))
                failure = pass.command.text + ": " + printed;
        }
        if (!failure.isEmpty())
            break;
    }
    for (const Pass& pass : plan.passes)
        if (pass.output != output)
            QFile::remove(pass.output);
    return failure;
}

#pragma once

#include <QByteArray>
#include <QString>

// What a tool printed, made fit for a person to read in the run-end report: terminal escape
// codes and control characters removed, progress lines and Java stack frames dropped (an
// exception keeps its first line), and only the last `count` lines that say something kept,
// joined by line feeds.
QString ToolOutputLines(const QByteArray& output, int count);

// The files of one pass of a tool, as the tool was given them and as the report names them.
struct ToolPassFiles {
    QString input, output;
    QString shownInput, shownOutput;
};

// Why a tool failed, in its own words: the line of its output that names the cause (each
// Plugins tool's cause lines are known), or else its last lines that say something, less its
// banner and the Plugins tool's own exit verdict. The files of the pass, and the hidden names
// a Plugins tool writes under (".~<pid>~name.ext"), read as the names the report shows.
QString ToolFailureCause(const QString& tool, const QByteArray& output,
                         const ToolPassFiles& files = {});

// The tool's output says that the disk it wrote to has no room left (the Plugins tools say so
// whenever they fail on a full disk).
bool ToolFoundDiskFull(const QString& tool, const QByteArray& output);

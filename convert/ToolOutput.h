#pragma once

#include <QByteArray>
#include <QString>

// What a tool printed, made fit for a person to read in the run-end report: terminal escape
// codes and control characters removed, progress lines and Java stack frames dropped (an
// exception keeps its first line), and only the last `count` lines that say something kept,
// joined by line feeds.
QString ToolOutputLines(const QByteArray& output, int count);

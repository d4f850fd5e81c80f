#pragma once

#include <QString>
#include <QVariantList>

// Fills the %s, %d and %f placeholders of a (possibly translated) text with `args`, in order.
// A text whose placeholders do not match the arguments in number and kind is not used: the
// English default is formatted instead. "%%" stands for one "%".
QString FormatText(const QString& text, const QString& englishDefault, const QVariantList& args);

// Formats one text; returns false (and leaves `out` alone) when its placeholders do not match.
bool TryFormatText(const QString& text, const QVariantList& args, QString& out);

/*
 * Placeholders are replaced left to right, each %s, %d or %f taking the next argument. Any
 * mismatch rejects the whole text, so a caller can fall back to another one.
 */
#include "platform/TextFormat.h"

namespace {

bool IsNumber(const QVariant& v) {
    bool ok = false;
    v.toDouble(&ok);
    // A numeric string such as "5" converts, but it is refused, so a string argument can only fill
    // %s.
    return ok && v.typeId() != QMetaType::QString;
}

} // namespace

bool TryFormatText(const QString& text, const QVariantList& args, QString& out) {
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '%') {
            result += c;
            continue;
        }
        // A lone % at the end is malformed.
        if (i + 1 >= text.size())
            return false;
        const QChar kind = text[++i];
        if (kind == '%') {
            result += '%';
            continue;
        }
        if (next >= args.size())
            return false;
        const QVariant& arg = args[next++];
        if (kind == 's') {
            result += arg.toString();
        } else if (kind == 'd') {
            if (!IsNumber(arg))
                return false;
            result += QString::number(arg.toLongLong());
        } else if (kind == 'f') {
            if (!IsNumber(arg))
                return false;
            // Always two decimals: 1.5 becomes "1.50".
            result += QString::number(arg.toDouble(), 'f', 2);
        } else {
            return false;
        }
    }
    // Unused arguments reject the text too: "%s" with two arguments fails.
    if (next != args.size())
        return false;
    out = result;
    return true;
}

QString FormatText(const QString& text, const QString& englishDefault, const QVariantList& args) {
    QString out;
    if (TryFormatText(text, args, out))
        return out;
    if (TryFormatText(englishDefault, args, out))
        return out;
    // When both texts fail, the default is shown with its placeholders left as they are.
    return englishDefault;
}

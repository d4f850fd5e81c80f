/*
 * Gives back the English text for any key, and the program's name.
 */
#include "cd/RipTexts.h"

QString RipText(const char*, const char*, const char* english) {
    return QString::fromUtf8(english);
}

QString RipCaption() {
    return QStringLiteral("Sonivale");
}

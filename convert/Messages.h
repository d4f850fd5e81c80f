#pragma once

#include <QString>

class QWidget;

// A text of section "Strings" of the language file; the English default without one.
QString StringsText(const char* key, const char* english);

// Shows a "Strings" text, a line feed and `path` in a warning box titled with the program's name.
void WarnAboutFile(QWidget* parent, const char* key, const char* english, const QString& path);

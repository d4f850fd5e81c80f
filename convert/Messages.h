#pragma once

#include "common/Shared.h"

#include <QString>

class QWidget;

// Shows a "Strings" text, a line feed and `path` in a warning box titled with the program's name.
void WarnAboutFile(QWidget* parent, const char* key, const char* english, const QString& path);

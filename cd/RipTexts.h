#pragma once

#include <QString>

// The rip windows' texts: the current language's text of `key` in `section`, else `english`.
QString RipText(const char* section, const char* key, const char* english);

// The caption of the rip windows' message boxes: the program's name.
QString RipCaption();

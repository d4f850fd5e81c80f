/*
 * Shows a language-file text, then the path on its own line, in a warning box.
 */
#include "convert/Messages.h"

#include "platform/MessageBox.h"

void WarnAboutFile(QWidget* parent, const char* key, const char* english, const QString& path) {
    ShowMessageBox(parent, StringsText(key, english) + '\n' + path, AppCaption, MsgIcon::Warning);
}

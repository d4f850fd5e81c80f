#include "convert/Messages.h"

#include "app/Main.h"
#include "platform/MessageBox.h"

QString StringsText(const char* key, const char* english) {
    const QString text = QLatin1String(english);
    return LangIni ? LangIni->ReadString(QStringLiteral("Strings"), QLatin1String(key), text)
                   : text;
}

void WarnAboutFile(QWidget* parent, const char* key, const char* english, const QString& path) {
    ShowMessageBox(parent, StringsText(key, english) + '\n' + path, AppCaption, MsgIcon::Warning);
}

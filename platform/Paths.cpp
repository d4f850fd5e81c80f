/*
 * Builds the program's file locations from environment variables. A variable that is unset or
 * empty falls back to a folder below the home folder.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Empty counts as unset: XDG_DATA_HOME="" gives the home folder plus "/.local/share".
QString EnvFolder(const char* name, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
        return value;
    return QDir::homePath() + '/' + fallbackBelowHome;
}

// Lets a folder name take a file or subfolder name appended directly, with one slash between them.
QString WithSlash(QString path) {
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

QString ProgramFile() {
    return QCoreApplication::applicationFilePath();
}

QString SettingsFilePath() {
    return EnvFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) +
           QStringLiteral("/Sonivale/Sonivale.ini");
}

QString DataHomeFolder() {
    return EnvFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString DataFolderPath() {
    const QString appData = qEnvironmentVariable("APPDATA");
    // APPDATA, when set and not empty, wins over the XDG folder.
    const QString base = appData.isEmpty() ? DataHomeFolder() : appData;
    return WithSlash(base) + QStringLiteral("Quillfern/");
}

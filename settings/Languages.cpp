/*
 * Locates the language files, lists them in a drop-down and binds the shared language reader to
 * the chosen file. The folder comes from an optional override, else from the program's own folder.
 * FillLanguageList fills a list from FindLanguageFiles, SelectedLanguagePath turns the chosen item
 * back into a path, and UseLanguageFile loads that path.
 */
#include "settings/Languages.h"

#include "common/Shared.h"
#include "platform/Paths.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// A function-local static, created on first use; empty means no override is set.
QString& LanguagesFolderOverride() {
    static QString folder;
    return folder;
}

const QString Extension = QStringLiteral(".lng");

} // namespace

QString LanguagesFolder() {
    const QString& folder = LanguagesFolderOverride();
    return folder.isEmpty() ? ProgramFolder() + QStringLiteral("/Languages/") : folder;
}

void SetLanguagesFolder(const QString& folder) {
    // A missing slash is added, so "/tmp/lng" is stored as "/tmp/lng/" and the folder plus a file
    // name joins cleanly; an empty folder stays empty.
    LanguagesFolderOverride() = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}

QList<LanguageFile> FindLanguageFiles(const QString& folder) {
    QList<LanguageFile> found;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // The length test skips an entry named only ".lng", which would give an empty name.
        if (name.size() > Extension.size() && name.endsWith(Extension, Qt::CaseInsensitive))
            found.append({name.left(name.size() - Extension.size()), entry.filePath()});
    }
    // The sort is stable, so names equal but for case, such as "deutsch" and "Deutsch", keep the
    // order the directory gave them.
    std::stable_sort(found.begin(), found.end(), [](const LanguageFile& a, const LanguageFile& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return found;
}

bool FillLanguageList(QComboBox* list) {
    const QList<LanguageFile> files = FindLanguageFiles(LanguagesFolder());
    // Returning before clear() leaves the list's old items in place.
    if (files.isEmpty())
        return false;
    // Filling the list applies nothing; the caller applies the chosen item.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const LanguageFile& file : files)
        list->addItem(file.name, file.path);
    return true;
}

QString SelectedLanguagePath(const QComboBox* list) {
    const QString path = list->currentData().toString();
    // An item without data, such as one added by text alone, falls back to the folder plus its
    // text plus the extension.
    return !path.isEmpty() ? path : LanguagesFolder() + list->currentText() + Extension;
}

void UseLanguageFile(const QString& path) {
    // Replacing the reader drops the previous one, and the four texts are read again so they
    // follow the new file.
    LangIni = std::make_unique<IniFile>(path);
    SameAsSourceText = StringsText("14", "<Same as source>");
    EncodingText = StringsText("17", "Encoding...");
    DecodingText = StringsText("18", "Decoding...");
    RippingText = StringsText("23", "Ripping...");
}

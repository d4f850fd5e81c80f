#pragma once

// Language files: "<name>.lng" in the folder "Languages" beside the program, one section per
// window. The list of languages is built from the files found; applying one binds the
// language reader to its file.

#include <QList>
#include <QString>

class QComboBox;

// The folder of the language files, ending in "/": "Languages/" beside the program unless
// another folder was set.
QString LanguagesFolder();
// Makes the language files come from `folder` (tests); an empty folder restores the default.
void SetLanguagesFolder(const QString& folder);

struct LanguageFile {
    QString name; // the file name less its extension
    QString path; // the file as found, so "Deutsch.LNG" keeps its spelling
};

// The entries of `folder` named "*.lng" (the extension in any case), files and folders alike,
// sorted by name without regard to case.
QList<LanguageFile> FindLanguageFiles(const QString& folder);

// Replaces the items of the list by the languages found in the folder, each with its path as
// the item's data. Without any, the list keeps its items and false is returned.
bool FillLanguageList(QComboBox* list);

// The file the selected item names: the path it was found under, else the folder + its text
// + ".lng".
QString SelectedLanguagePath(const QComboBox* list);

// Binds the language reader to `path` and reads the four language texts from it.
void UseLanguageFile(const QString& path);

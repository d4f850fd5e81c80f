#pragma once

#include "platform/IniFile.h"

#include <QMainWindow>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QTableWidget;

// The tag record of one file; texts are UTF-8.
struct StructTags {
    std::string Artist, Title, Album, Year, Track, Genre, Comment, Composer, OriginalArtist,
        Copyright, URL, EncodedBy, Lyrics;
    bool TagsFound = false;
};

// The ID3v1-style tag record; texts are UTF-8.
struct StructTagsV1 {
    std::string Artist, Title, Album, Year, Track, Genre, Comment;
    bool HasV1 = false;
};

// Shared state of the program, created before the first window and kept to the end.
extern std::unique_ptr<IniFile> LangIni;     // the current language file, or none
extern std::unique_ptr<IniFile> SettingsReg; // the settings store
extern const QString AppCaption;
extern bool HandOverMode;
extern bool HandOverHidden;
extern QString DataFolder;
extern QString SameAsSourceText;
extern QString EncodingText;
extern QString DecodingText;
extern QString RippingText;
extern QString ConvertListFile;
extern StructTags Tags;
extern StructTagsV1 TagsV1;

// The main window.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    TfrmMain();
    ~TfrmMain() override;

    void FormCreate();

    QTableWidget* sg = nullptr;
    QComboBox* cbFormatSel = nullptr;
    QLineEdit* edOutDir = nullptr;
};

extern TfrmMain* frmMain;

// Creates the seven windows once, in start-up order, running each creation handler; an exception
// escaping a handler is shown and the start goes on with the next window.
void CreateApplicationWindows();
// Destroys them in the reverse order and clears their instance pointers.
void DestroyApplicationWindows();
// Makes the shared state of module Main afresh (settings store opened, language reader bound
// to no file, texts and tag records empty).
void InitMainModule();

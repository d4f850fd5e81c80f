#pragma once

// The stored settings: which value of the settings store fills which control, with its
// default, and how each is read at start and written at exit.
//
// Every value is read on its own: a value that is missing or does not parse takes its
// default, and never stops the values after it. Stored indexes and positions are clamped to
// their controls.

#include <QString>
#include <variant>
#include <vector>

class IniFile;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class TfrmOptions;
class UpDown;

// A group of radio buttons stored as the index of the checked one; a flag group (two
// buttons) is stored as "1" when its second button is checked.
struct RadioGroup {
    std::vector<QRadioButton*> buttons;
    bool flag = false;
};

// A list stored as the text of its selected item rather than its index.
struct ListText {
    QComboBox* list = nullptr;
};

// The control a value fills: a check box or checkable menu item (a flag), a list (its
// index), a track bar or up-down (its position), an edit (its text; an edit that takes
// digits only takes only digits from the store), a radio group or a list by text.
using StoredControl = std::variant<QCheckBox*, QAction*, QComboBox*, QSlider*, UpDown*, QLineEdit*,
                                   RadioGroup, ListText>;

struct StoredValue {
    const char* section;
    const char* key;
    StoredControl control;
    QString def; // the default as the store writes it
};

// Reads one value into its control.
void LoadStoredValue(const IniFile& store, const StoredValue& value);
// Writes one control's state into the store.
void SaveStoredValue(IniFile& store, const StoredValue& value);
// The control's state as the store writes it.
QString StoredText(const StoredValue& value);

// The options dialog's own values, in their order: the "Program" page's ("General": the
// media-player program, the existing-output rule, the completion action and the three
// check boxes), then the encoder pages ("MP3" to "AAC"). The interface style and the
// language have rules of their own (below).
std::vector<StoredValue> ProgramPageValues(TfrmOptions& f);
std::vector<StoredValue> EncoderPageValues(TfrmOptions& f);

// The interface style, read only when the store has a "General" section (else style 4), and
// the language, selected by name ("English" when the stored one is not listed). Both are
// applied as the dialog's lists apply them.
void LoadStyleAndLanguage(const IniFile& store, TfrmOptions& f);
void SaveStyleAndLanguage(IniFile& store, const TfrmOptions& f);

// Loads and saves a list of values in its order.
void LoadStoredValues(const IniFile& store, const std::vector<StoredValue>& values);
void SaveStoredValues(IniFile& store, const std::vector<StoredValue>& values);

// The values of the rip window (section "RipCD"). The rip window's controls take them at
// start and give them back at exit.
struct RipCDSettings {
    int OutFormat = 1; // WAV
    QString OutDir;    // the user's Music folder
    bool RefreshCDInfo = true;
    bool RipToOneTrack = false;
    QString CDDBServ = QStringLiteral("gnudb.gnudb.org");
    bool CDDBRenFiles = true;

    RipCDSettings();
    static RipCDSettings Load(const IniFile& store);
    void Save(IniFile& store) const;
};

// The load of every stored setting at start and the save at exit.
#include "app/StoredSettings.h"

#include "app/About.h"
#include "app/ListFile.h"
#include "app/Main.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "settings/Languages.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace {

const QString General = QStringLiteral("General");

void LoadMainWindowValues(const IniFile& store, TfrmMain& m) {
    LoadStoredValue(store, {"General", "WatchWinamp", m.mWatchWinamp, "1"});
    // With the menu item unchecked, mWatchWinampClick stops the watch timer and clears the player
    // panels, so a stored "off" takes effect at start.
    if (!m.mWatchWinamp->isChecked())
        m.mWatchWinampClick();
    // The footer is shown when the key is missing.
    m.ShowSearchFooter(store.ReadBool(General, "SearchFooter", true));
    LoadStoredValue(store, {"General", "Autosearch", m.mAutosearch, "1"});
}

// The output format and folder of the main window; an empty folder shows the placeholder.
void LoadOutputChoice(const IniFile& store, TfrmMain& m) {
    // The clamp maps a stored index out of range, such as -1 or 99, to the first or last format.
    const int format =
        std::clamp(store.ReadInteger(General, "OutFormat", fmtMP3), 0, kOutputFormatCount - 1);
    m.cbFormatSel->setCurrentIndex(format);
    // The options button is enabled only for a format that has an options page.
    m.btnOutFormatOptions->setEnabled(OptionsPageOfFormat(format) >= 0);
    const QString folder = store.ReadString(General, "OutDir", QString());
    if (folder.isEmpty())
        m.ShowSameAsSource();
    else
        m.edOutDir->setText(folder);
}

void SaveMainWindowValues(IniFile& store, const TfrmMain& m) {
    store.WriteBool(General, "WatchWinamp", m.mWatchWinamp->isChecked());
    // The footer's own state: the window may be hidden in the tray at exit.
    store.WriteBool(General, "SearchFooter", !m.SearchFooter->isHidden());
    store.WriteBool(General, "Autosearch", m.mAutosearch->isChecked());
    const QRect place = m.StoredPlace();
    store.WriteInteger(General, "PosLeft", place.x());
    store.WriteInteger(General, "PosTop", place.y());
    store.WriteInteger(General, "SizeWidth", place.width());
    store.WriteInteger(General, "SizeHeight", place.height());
    store.WriteBool(General, "Maximized", m.isMaximized());
    store.WriteInteger(General, "OutFormat", SelectorIndex(m.cbFormatSel, fmtMP3));
    const QString folder = m.edOutDir->text();
    // "Same as source" is stored as an empty folder, which LoadOutputChoice turns back into the
    // placeholder.
    store.WriteString(General, "OutDir", m.OutDirSameAsSource() ? QString() : folder);
}

void SaveRecentList(TfrmMain& m) {
    // Every row is made visible again before the list is written.
    for (int row = 0; row < m.sg->rowCount(); ++row)
        m.sg->setRowHidden(row, false);
    if (!QFileInfo(DataFolder).isDir())
        TfrmMain::CreateFolderPath(DataFolder);
    SaveListFile(m.sg, DataFolder + RecentListName);
}

} // namespace

// LanguageApplier and the language list are set before LoadStyleAndLanguage reads into them.
// FormCreate runs after every value is in its control, so its enable rules and switch strings see
// the loaded values.
void LoadStoredSettings() {
    const IniFile& store = *SettingsReg;
    TfrmOptions& f = *frmOptions;
    TfrmMain& m = *frmMain;
    f.LanguageApplier = ApplyLanguage;
    FillLanguageList(f.cbLanguages);
    LoadStyleAndLanguage(store, f);
    LoadStoredValues(store, ProgramPageValues(f));
    LoadMainWindowValues(store, m);
    // In hand-over mode the output format and folder controls keep what they hold.
    if (!HandOverMode)
        LoadOutputChoice(store, m);
    LoadRipCDControls(RipCDSettings::Load(store));
    LoadStoredValues(store, EncoderPageValues(f));
    f.FormCreate();
    if (HandOverMode && HandOverHidden)
        m.TimerStartHidden->start();
}

void SaveStoredSettings() {
    IniFile& store = *SettingsReg;
    TfrmOptions& f = *frmOptions;
    TfrmMain& m = *frmMain;
    // All writes go between BeginUpdate and EndUpdate, so the file is written once, and
    // EndUpdate's false result brings up the message box.
    store.BeginUpdate();
    store.WriteString(QString(), "ProgramPath", ProgramFile());
    store.WriteString(QString(), "Version", frmAbout->lblVersion->text());
    if (!HandOverMode) {
        SaveStyleAndLanguage(store, f);
        SaveStoredValues(store, ProgramPageValues(f));
        SaveMainWindowValues(store, m);
        RipCDControlValues().Save(store);
        SaveStoredValues(store, EncoderPageValues(f));
    }
    if (!store.EndUpdate())
        ShowMessageBox(
            &m,
            StringsFormat("124", "The settings could not be saved to \"%s\".", {store.FileName()}),
            AppCaption, MsgIcon::Error);
    // The recent list is saved even when saving the settings failed.
    if (!HandOverMode)
        SaveRecentList(m);
}

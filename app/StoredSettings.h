#pragma once

#include <QString>

struct RipCDSettings;

// The file of the recent list, in the data folder.
inline const QString RecentListName = QStringLiteral("SonivaleRecent.lst");

// Start: every stored value into its control, as the options window's creation does it, in
// this order: interface style and language, the "Program" page, the main window's menu items
// and search footer, the main window's output format and folder (not in hand-over mode), the
// rip window, the encoder pages; then the enable rules, the first page and the switch strings
// (TfrmOptions::FormCreate), and for a hidden hand-over its start.
void LoadStoredSettings();

// Exit: "ProgramPath" and "Version" always; outside hand-over mode every other value and the
// recent list. The settings file is replaced once; a failure is reported in one message box
// and leaves the old file whole. A recent list that cannot be written is left as it was.
void SaveStoredSettings();

// The rip window's controls for the stored "RipCD" values (RipCDBinding.cpp).
void LoadRipCDControls(const RipCDSettings& values);
RipCDSettings RipCDControlValues();

#pragma once

#include <QString>

class QWidget;

// The user's requests to the desktop. They do not wait: when the desktop turns out unable to
// open the link, file or folder, a message box over `parent` (when it still exists) names what
// could not be opened, why, and how to open it by hand.
void OpenUrlOrTell(QWidget* parent, const QString& url);
void OpenPathOrTell(QWidget* parent, const QString& path);
void ShowInFolderOrTell(QWidget* parent, const QString& path);

#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// What the program asks of the desktop: opening links and files, the file manager, the Trash,
// powering off, getting the user's attention. Tests install a DesktopRecorder instead.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual bool OpenUrl(const QString& url);       // web and mail links
    virtual bool OpenPath(const QString& path);     // a file or folder, with its default program
    virtual bool ShowInFolder(const QString& path); // the file manager, with the file selected
    virtual bool MoveToTrash(const QString& path);
    virtual bool PowerOff(bool reboot);
    virtual void FlashWindow(QWidget* window);
    virtual void Beep();
};

Desktop& TheDesktop();

// The same requests for the user's commands: when the desktop cannot open the link, file or
// folder, a message box over `parent` names what could not be opened. True when it opened.
bool OpenUrlOrTell(QWidget* parent, const QString& url);
bool OpenPathOrTell(QWidget* parent, const QString& path);
bool ShowInFolderOrTell(QWidget* parent, const QString& path);
// Installs a replacement and returns the one it replaces (null for the built-in one).
std::unique_ptr<Desktop> SetDesktop(std::unique_ptr<Desktop> desktop);

// Logs each request as one line ("OpenUrl <url>", "PowerOff 0", "Beep", ...) and does nothing,
// except MoveToTrash, which really trashes unless `realTrash` is false. Installs itself while
// it lives.
class DesktopRecorder : public Desktop {
public:
    DesktopRecorder();
    ~DesktopRecorder() override;

    QStringList calls;
    bool realTrash = true;
    bool answer = true; // what the recorded requests return

    bool OpenUrl(const QString& url) override;
    bool OpenPath(const QString& path) override;
    bool ShowInFolder(const QString& path) override;
    bool MoveToTrash(const QString& path) override;
    bool PowerOff(bool reboot) override;
    void FlashWindow(QWidget* window) override;
    void Beep() override;

private:
    std::unique_ptr<Desktop> previous_;
};

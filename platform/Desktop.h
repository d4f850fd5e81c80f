#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

// What became of a request to open something. The desktop's opener is a separate program: it
// opened the target when it exited 0 or was still busy after a few seconds (a browser it
// started in the foreground), and failed when it could not be started or exited otherwise.
struct DesktopOutcome {
    enum class How { Opened, NotStarted, Failed };
    How how = How::Opened;
    QString opener;   // the program asked, e.g. "xdg-open"
    int exitCode = 0; // when it failed

    bool Opened() const { return how == How::Opened; }
};
using DesktopAnswer = std::function<void(const DesktopOutcome&)>;

// What became of a request to power the computer off.
struct PowerOutcome {
    enum class How {
        Accepted,
        Refused,  // the power service said no
        Missing,  // no power service (or no system bus) to ask
        NoAnswer, // asked, but no answer came in time
    };
    How how = How::Missing;
    QString refusal; // the power service's words when it refused

    bool Accepted() const { return how == How::Accepted; }
};
using PowerAnswer = std::function<void(const PowerOutcome&)>;

// How long the power service is waited for.
inline constexpr int kPowerServiceWaitMs = 10000;

// What the program asks of the desktop: opening links and files, the file manager, the Trash,
// powering off, getting the user's attention. Tests install a DesktopRecorder instead. The
// opening requests never block: `answer` (may be empty) is called once, when the outcome is
// known, from the event loop or at once.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual void OpenUrl(const QString& url, DesktopAnswer answer);   // web and mail links
    virtual void OpenPath(const QString& path, DesktopAnswer answer); // with its default program
    // The file manager, with the file selected; without one, the opener on the folder.
    virtual void ShowInFolder(const QString& path, DesktopAnswer answer);
    virtual bool MoveToTrash(const QString& path);
    // Asks the system's power service (logind) to power off or restart, without asking the
    // user for a password. Never blocks: `answer` (not empty) is called once, when the service has
    // answered or kPowerServiceWaitMs have passed without an answer.
    virtual void PowerOff(bool reboot, PowerAnswer answer);
    virtual void FlashWindow(QWidget* window);
    virtual void Beep();
};

Desktop& TheDesktop();

// The program that opens links and files on this desktop, found on PATH.
inline const QString DesktopOpener = QStringLiteral("xdg-open");
// How long a running opener is waited for before it counts as having opened its target.
inline constexpr int kOpenerPatienceMs = 3000;

// Under X11, a window hidden while minimised (into the tray) still asks the window manager to be
// mapped minimised when it is shown again, whatever its state says by then: Qt leaves that
// request (the initial state of its WM_HINTS) as it was. This makes the hidden `window` ask for
// the normal state. Nothing on other platforms.
void AskToMapNormal(QWidget* window);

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
    bool answer = true;   // what the recorded requests answer: opened, or an opener exiting 1
    QString powerRefusal; // why a power-off is refused when `answer` is false

    void OpenUrl(const QString& url, DesktopAnswer answer) override;
    void OpenPath(const QString& path, DesktopAnswer answer) override;
    void ShowInFolder(const QString& path, DesktopAnswer answer) override;
    bool MoveToTrash(const QString& path) override;
    void PowerOff(bool reboot, PowerAnswer answer) override;
    void FlashWindow(QWidget* window) override;
    void Beep() override;

private:
    void Answer(const DesktopAnswer& done) const;
    std::unique_ptr<Desktop> previous_;
};

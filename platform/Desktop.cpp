#include "platform/Desktop.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextFormat.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {

std::unique_ptr<Desktop>& Current() {
    static std::unique_ptr<Desktop> current;
    return current;
}

} // namespace

bool Desktop::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

bool Desktop::OpenPath(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Desktop::ShowInFolder(const QString& path) {
    QDBusInterface fm(QStringLiteral("org.freedesktop.FileManager1"),
                      QStringLiteral("/org/freedesktop/FileManager1"),
                      QStringLiteral("org.freedesktop.FileManager1"),
                      QDBusConnection::sessionBus());
    if (fm.isValid()) {
        const QDBusMessage reply =
            fm.call(QStringLiteral("ShowItems"), QStringList{QUrl::fromLocalFile(path).toString()},
                    QString());
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    const QFileInfo info(path);
    return OpenPath(info.isDir() ? path : info.absolutePath());
}

bool Desktop::MoveToTrash(const QString& path) {
    // Qt's trash lives under the data home, which must exist first.
    QDir().mkpath(DataHomeFolder());
    return QFile::moveToTrash(path);
}

bool Desktop::PowerOff(bool reboot) {
    QDBusInterface login(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    if (!login.isValid())
        return false;
    const QDBusMessage reply =
        login.call(reboot ? QStringLiteral("Reboot") : QStringLiteral("PowerOff"), false);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void Desktop::FlashWindow(QWidget* window) {
    if (window)
        QApplication::alert(window);
}

void Desktop::Beep() {
    QApplication::beep();
}

Desktop& TheDesktop() {
    static Desktop builtIn;
    return Current() ? *Current() : builtIn;
}

namespace {

bool TellWhenFailed(QWidget* parent, bool opened, const QString& what) {
    if (!opened) {
        const QString text =
            QStringLiteral("Cannot open \"%s\": the desktop has no program that opens it.");
        ShowMessageBox(parent, FormatText(text, text, {what}), QApplication::applicationName(),
                       MsgIcon::Error);
    }
    return opened;
}

} // namespace

bool OpenUrlOrTell(QWidget* parent, const QString& url) {
    return TellWhenFailed(parent, TheDesktop().OpenUrl(url), url);
}

bool OpenPathOrTell(QWidget* parent, const QString& path) {
    return TellWhenFailed(parent, TheDesktop().OpenPath(path), path);
}

bool ShowInFolderOrTell(QWidget* parent, const QString& path) {
    return TellWhenFailed(parent, TheDesktop().ShowInFolder(path), path);
}

std::unique_ptr<Desktop> SetDesktop(std::unique_ptr<Desktop> desktop) {
    std::unique_ptr<Desktop> old = std::move(Current());
    Current() = std::move(desktop);
    return old;
}

namespace {

// Forwards to a recorder owned elsewhere, so the recorder can install itself.
class RecorderForward : public Desktop {
public:
    explicit RecorderForward(Desktop* target) : target_(target) {}
    bool OpenUrl(const QString& url) override { return target_->OpenUrl(url); }
    bool OpenPath(const QString& path) override { return target_->OpenPath(path); }
    bool ShowInFolder(const QString& path) override { return target_->ShowInFolder(path); }
    bool MoveToTrash(const QString& path) override { return target_->MoveToTrash(path); }
    bool PowerOff(bool reboot) override { return target_->PowerOff(reboot); }
    void FlashWindow(QWidget* window) override { target_->FlashWindow(window); }
    void Beep() override { target_->Beep(); }

private:
    Desktop* target_;
};

} // namespace

DesktopRecorder::DesktopRecorder() {
    previous_ = SetDesktop(std::make_unique<RecorderForward>(this));
}

DesktopRecorder::~DesktopRecorder() {
    SetDesktop(std::move(previous_));
}

bool DesktopRecorder::OpenUrl(const QString& url) {
    calls << "OpenUrl " + url;
    return answer;
}

bool DesktopRecorder::OpenPath(const QString& path) {
    calls << "OpenPath " + path;
    return answer;
}

bool DesktopRecorder::ShowInFolder(const QString& path) {
    calls << "ShowInFolder " + path;
    return answer;
}

bool DesktopRecorder::MoveToTrash(const QString& path) {
    calls << "MoveToTrash " + path;
    return realTrash ? Desktop::MoveToTrash(path) : answer;
}

bool DesktopRecorder::PowerOff(bool reboot) {
    calls << QStringLiteral("PowerOff %1").arg(reboot ? 1 : 0);
    return answer;
}

void DesktopRecorder::FlashWindow(QWidget*) {
    calls << QStringLiteral("FlashWindow");
}

void DesktopRecorder::Beep() {
    calls << QStringLiteral("Beep");
}

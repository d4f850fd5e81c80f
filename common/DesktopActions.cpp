/*
 * Hands links, files and folders to the desktop without waiting, and reports a failed opening
 * through a callback passed with each request. TellWhenFailed builds that callback: it returns at
 * once when the outcome says the target opened, else it joins the target, the reason from Reason
 * and the hint from ByHand into one translated text and shows it in a message box.
 */
#include "common/DesktopActions.h"

#include "common/Shared.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {

// NotStarted gets its own text; any other outcome that reaches here is reported with the opener's
// exit status.
QString Reason(const DesktopOutcome& outcome) {
    if (outcome.how == DesktopOutcome::How::NotStarted)
        return StringsFormat("351", "the desktop's opener \"%s\" could not be started",
                             {outcome.opener});
    return StringsFormat("352", "the desktop's opener \"%s\" ended with status %d",
                         {outcome.opener, outcome.exitCode});
}

// The way round the desktop, by what the target is.
QString ByHand(const QString& target) {
    // Checked in this order: a mailto link contains no "://", so without this test it would fall
    // to the file-manager hint.
    if (target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return StringsText("353", "To write by hand, start your mail program and give it the "
                                  "subject above.");
    if (target.contains(QLatin1String("://")) ||
        QFileInfo(target).suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0)
        return StringsText("354", "To open it by hand, copy it into the address bar of your web "
                                  "browser.");
    return StringsText("355", "To open it by hand, go to it in your file manager.");
}

DesktopAnswer TellWhenFailed(QWidget* parent, const QString& target) {
    // The parent is held by a QPointer because the answer can arrive after the widget was
    // destroyed; guard.data() is then null.
    return [guard = QPointer<QWidget>(parent), target](const DesktopOutcome& outcome) {
        if (outcome.Opened())
            return;
        const QString text =
            StringsFormat("350", "Cannot open \"%s\": %s.", {target, Reason(outcome)}) +
            QStringLiteral("\n\n") + ByHand(target);
        ShowMessageBox(guard.data(), text, AppCaption, MsgIcon::Error);
    };
}

} // namespace

void OpenUrlOrTell(QWidget* parent, const QString& url) {
    TheDesktop().OpenUrl(url, TellWhenFailed(parent, url));
}

void OpenPathOrTell(QWidget* parent, const QString& path) {
    TheDesktop().OpenPath(path, TellWhenFailed(parent, path));
}

// A failure comes from opening the file's folder, so the box names that folder.
void ShowInFolderOrTell(QWidget* parent, const QString& path) {
    // A folder path is named as it is; for a file such as /music/a.flac the box names /music.
    const QFileInfo info(path);
    TheDesktop().ShowInFolder(path,
                              TellWhenFailed(parent, info.isDir() ? path : info.absolutePath()));
}

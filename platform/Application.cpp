/*
 * Keeps exceptions from crossing Qt's event loop: notify wraps event dispatch in a try block, and
 * ShowCurrentException rethrows the exception being handled to read its text for an error box over
 * the active window.
 */
#include "platform/Application.h"

#include "platform/MessageBox.h"

#include <exception>

SonivaleApplication::SonivaleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool SonivaleApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    // An event whose handler threw counts as not handled.
    return false;
}

void ShowCurrentException() {
    QString message;
    try {
        // A bare throw with no exception being handled calls std::terminate, hence the catch-block
        // rule.
        throw;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        // Any other thrown object shows as an empty message.
    }
    ShowMessageBox(QApplication::activeWindow(), message, QStringLiteral("Sonivale"),
                   MsgIcon::Error);
}

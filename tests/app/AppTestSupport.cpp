/*
 * Test support: FillList writes rows straight into the main window's table and refreshes its
 * commands. ModalCloser rejects each modal dialog shortly after it is shown. OpenerStandIn
 * redirects PATH and the session bus address, then restores both when destroyed.
 */
#include "AppTestSupport.h"

#include "app/Main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTableWidget>
#include <QTimer>

void FillList(const QList<ListRow>& rows) {
    QTableWidget* sg = frmMain->sg;
    // Clearing first gives an empty list just the placeholder row; with rows, the count becomes
    // exactly theirs and row 0's items are replaced.
    sg->setRowCount(0);
    frmMain->EnsurePlaceholderRow();
    if (!rows.isEmpty())
        sg->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        // Numbered from 1 with a trailing dot, e.g. "3." for r = 2; the tick is this cell's check
        // state.
        auto* number = new QTableWidgetItem(QString::number(r + 1) + '.');
        number->setFlags(number->flags() | Qt::ItemIsUserCheckable);
        number->setCheckState(rows[r].ticked ? Qt::Checked : Qt::Unchecked);
        sg->setItem(r, colNumber, number);
        sg->setItem(r, colName, new QTableWidgetItem(rows[r].name));
        sg->setItem(r, colFolder, new QTableWidgetItem(rows[r].folder));
    }
    frmMain->UpdateConvertCommands();
    frmMain->UpdateListCommands();
}

ModalCloser::ModalCloser() {
    qApp->installEventFilter(this);
}

ModalCloser::~ModalCloser() {
    qApp->removeEventFilter(this);
}

bool ModalCloser::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isModal()) {
            shown << dialog;
            // Rejected on the next event-loop pass rather than inside the Show event; returning
            // false lets the show itself go on.
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
    }
    return false;
}

OpenerStandIn::OpenerStandIn(int exitCode)
    : folder_(QDir::temp().filePath(
          QStringLiteral("opener-%1-%2").arg(QCoreApplication::applicationPid()).arg(exitCode))),
      oldPath_(qgetenv("PATH")), oldBus_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
    QDir(folder_).removeRecursively();
    QDir().mkpath(folder_);
    // The script appends its first argument as one line to log and exits with exitCode, so
    // exitCode 2 makes every open report status 2.
    if (exitCode >= 0) {
        QFile script(folder_ + "/xdg-open");
        if (script.open(QIODevice::WriteOnly)) {
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"%1/log\"\nexit %2\n")
                             .arg(folder_)
                             .arg(exitCode)
                             .toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFile::ExeOwner);
        }
        // The shell the stand-in needs, and nothing else of the system's.
        qputenv("PATH", (folder_ + ":/bin").toUtf8());
    } else {
        // PATH holds only the empty folder, so neither an opener nor a shell can be found.
        qputenv("PATH", folder_.toUtf8());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
}

OpenerStandIn::~OpenerStandIn() {
    qputenv("PATH", oldPath_);
    if (oldBus_.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus_);
    QDir(folder_).removeRecursively();
}

QStringList OpenerStandIn::Targets() const {
    QFile log(folder_ + "/log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

#include "AppTestSupport.h"

#include "app/Main.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTableWidget>
#include <QTimer>

void FillList(const QList<ListRow>& rows) {
    QTableWidget* sg = frmMain->sg;
    sg->setRowCount(0);
    frmMain->EnsurePlaceholderRow();
    if (!rows.isEmpty())
        sg->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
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
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
    }
    return false;
}

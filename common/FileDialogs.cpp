#include "common/FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>
#include <QTimer>

namespace {

// Watches the completion lists of one dialog.
class CompletionCloser : public QObject {
public:
    explicit CompletionCloser(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
        connect(dialog, &QDialog::finished, this, &CompletionCloser::HideAll);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && !dialog_->isVisible())
            QTimer::singleShot(0, watched, [popup = QPointer(qobject_cast<QWidget*>(watched))] {
                if (popup)
                    popup->hide();
            });
        return QObject::eventFilter(watched, e);
    }

private:
    void HideAll() {
        // The dialog builds its widgets, completer included, when it is first shown.
        for (const QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
            QAbstractItemView* popup = completer->popup();
            if (!popup)
                continue;
            popup->hide();
            popup->removeEventFilter(this);
            popup->installEventFilter(this);
        }
    }

    QFileDialog* dialog_;
};

// Turns the watching of a dialog's folder on as the dialog opens and off as it closes.
class FolderWatchSwitch : public QObject {
public:
    explicit FolderWatchSwitch(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
        dialog->installEventFilter(this);
        if (!dialog->isVisible())
            SetWatching(false);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == dialog_ && e->type() == QEvent::Show)
            Relist();
        else if (watched == dialog_ && e->type() == QEvent::Hide)
            SetWatching(false);
        return QObject::eventFilter(watched, e);
    }

private:
    // Null for a dialog of the desktop's own, which lists and watches by itself.
    QFileSystemModel* Model() const { return dialog_->findChild<QFileSystemModel*>(); }

    void SetWatching(bool on) {
        if (QFileSystemModel* model = Model())
            model->setOption(QFileSystemModel::DontWatchForChanges, !on);
    }

    // What the folder held while nobody watched is out of date: leaving the folder and coming
    // back makes the model list it anew, and watch it again. The dialog is not told of the
    // round trip, which would add both folders to its Back history.
    void Relist() {
        QFileSystemModel* model = Model();
        if (!model)
            return;
        SetWatching(true);
        const QString folder = model->rootPath();
        const QString away = folder == QDir::rootPath() ? QDir::homePath() : QDir::rootPath();
        const char* signal = SIGNAL(rootPathChanged(QString));
        const char* slot = SLOT(_q_pathChanged(QString));
        const bool told = QObject::disconnect(model, signal, dialog_, slot);
        model->setRootPath(away);
        model->setRootPath(folder);
        if (told)
            QObject::connect(model, signal, dialog_, slot);
    }

    QFileDialog* dialog_;
};

} // namespace

void CloseCompletionWithDialog(QFileDialog* dialog) {
    new CompletionCloser(dialog);
}

void WatchFolderOnlyWhileShown(QFileDialog* dialog) {
    new FolderWatchSwitch(dialog);
}

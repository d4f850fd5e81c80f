#include "common/FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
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

} // namespace

void CloseCompletionWithDialog(QFileDialog* dialog) {
    new CompletionCloser(dialog);
}

/*
 * Installs one application-wide event filter, on first use, that shows each widget's tool tip
 * itself with the pause set here. SetHintHidePause keeps the pause in a shared variable that the
 * filter reads at every ToolTip event; a negative pause lets Qt handle tips.
 */
#include "app/HintPause.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace {

int hintHidePause = -1; // -1: Qt's own pause, which depends on the hint's length

// Shows every widget's hint with the application's pause.
class HintFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::ToolTip || hintHidePause < 0)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            return false;
        const auto* help = static_cast<QHelpEvent*>(e);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), hintHidePause);
        return true;
    }
};

} // namespace

void SetHintHidePause(int ms) {
    static HintFilter* filter = nullptr;
    // Made only once, and only once qApp exists; a call before that just stores the pause.
    if (!filter && qApp) {
        filter = new HintFilter(qApp);
        qApp->installEventFilter(filter);
    }
    hintHidePause = ms;
}

int HintHidePause() {
    return hintHidePause;
}

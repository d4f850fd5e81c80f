/*
 * Sends every message box either to a replaceable handler or to a real QMessageBox. The handler
 * lives in a function-local static. ShowMessageBox asks it first, SetMessageBoxHandler replaces
 * it, and MessageBoxRecorder installs one for its own lifetime that records each request and
 * answers it. One table maps button flags to Qt's standard buttons in both directions.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>
#include <QStringList>

namespace {

// Built on first use, so a handler set before any box is shown is not lost to static
// initialisation order.
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    int ours;
    QMessageBox::StandardButton qt;
};

// Buttons are added in this order, and the same table maps the clicked Qt button back to its flag.
constexpr ButtonMap kButtons[] = {
    {MsgOk, QMessageBox::Ok},         {MsgCancel, QMessageBox::Cancel},
    {MsgYes, QMessageBox::Yes},       {MsgNo, QMessageBox::No},
    {MsgAbort, QMessageBox::Abort},   {MsgRetry, QMessageBox::Retry},
    {MsgIgnore, QMessageBox::Ignore},
};

// The answer of a box closed without a click: Yes|No gives No, and a box with none of Cancel, No
// or Ok still answers Ok.
int EscapeAnswer(int buttons) {
    for (int b : {MsgCancel, MsgNo, MsgOk})
        if (buttons & b)
            return b;
    return MsgOk;
}

int ShowRealBox(const MessageBoxRequest& r) {
    QMessageBox box(ToQt(r.icon), r.caption, r.text, QMessageBox::NoButton, r.parent);
    // Texts come from language files and tools' output: never read as HTML.
    box.setTextFormat(Qt::PlainText);
    for (const ButtonMap& b : kButtons)
        if (r.buttons & b.ours)
            box.addButton(b.qt);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // clickedButton is null when the box was closed by Escape or the window frame.
    const QMessageBox::StandardButton chosen =
        clicked ? box.standardButton(clicked) : QMessageBox::NoButton;
    for (const ButtonMap& b : kButtons)
        if (chosen == b.qt)
            return b.ours;
    // Reached when no listed standard button was clicked.
    return EscapeAnswer(r.buttons);
}

} // namespace

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon,
                   int buttons) {
    const MessageBoxRequest request{parent, text, caption, icon, buttons};
    if (Handler())
        return Handler()(request);
    return ShowRealBox(request);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = std::move(handler);
}

bool MessageBoxesReplaced() {
    return bool(Handler());
}

MessageBoxRecorder::MessageBoxRecorder() {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        // Queued answers are taken front first, one per box, before the default applies.
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        if (defaultAnswer)
            return defaultAnswer;
        // With neither Ok nor Yes offered, the whole mask comes back: Abort|Retry gives 0x30.
        return (r.buttons & MsgOk) ? int(MsgOk) : (r.buttons & MsgYes) ? int(MsgYes) : r.buttons;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    // Empties the handler, so the real boxes come back.
    SetMessageBoxHandler({});
}

QStringList MessageBoxRecorder::Texts() const {
    QStringList texts;
    for (const MessageBoxRequest& r : boxes)
        texts << r.text;
    return texts;
}

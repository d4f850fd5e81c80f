#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons of a box, and the answer it returns.
enum MsgButton : int {
    MsgOk = 0x01,
    MsgCancel = 0x02,
    MsgYes = 0x04,
    MsgNo = 0x08,
    MsgAbort = 0x10,
    MsgRetry = 0x20,
    MsgIgnore = 0x40,
};

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    int buttons = MsgOk;
};

// Every message box of the program goes through here. Returns the button chosen;
// a box closed without a choice answers Cancel (or No, or Ok, whichever it has).
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                   MsgIcon icon = MsgIcon::None, int buttons = MsgOk);

// Replaces the real boxes, for tests. An empty handler brings the real boxes back.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
// True while a handler stands in for the real boxes.
bool MessageBoxesReplaced();

// Records every box and answers it: from the queued answers first, then with `defaultAnswer`
// (or, when that is 0, the first of Ok, Yes the box offers). Installs itself for its lifetime.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxRequest> boxes;
    std::vector<int> answers;
    int defaultAnswer = 0;

    QStringList Texts() const;
    void Clear() { boxes.clear(); }
};

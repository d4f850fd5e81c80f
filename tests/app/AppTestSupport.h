#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class QDialog;
class QTimer;

// One row of the file list as a test lays it out.
struct ListRow {
    QString folder; // ends in "/"
    QString name;
    bool ticked = true;
};

Q_DECLARE_METATYPE(ListRow)

// Replaces the list of the main window by `rows` (an empty list leaves the placeholder row).
void FillList(const QList<ListRow>& rows);

// Closes every modal dialog as soon as it is shown and remembers which ones were shown.
class ModalCloser : public QObject {
public:
    ModalCloser();
    ~ModalCloser() override;
    QList<QDialog*> shown;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// For its lifetime, PATH leads to a stand-in for the desktop's opener that records each target
// in `log` and exits with `exitCode`, or, when `exitCode` is negative, to no opener at all.
// The session bus is left out too, so that no file manager answers in the opener's place.
class OpenerStandIn {
public:
    explicit OpenerStandIn(int exitCode);
    ~OpenerStandIn();
    OpenerStandIn(const OpenerStandIn&) = delete;
    OpenerStandIn& operator=(const OpenerStandIn&) = delete;

    QStringList Targets() const; // what the opener was asked to open, in order

private:
    QString folder_;
    QByteArray oldPath_;
    QByteArray oldBus_;
};

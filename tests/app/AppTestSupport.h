#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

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

#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is shown in a message box
// (titled with the program's name) instead of crossing the event loop.
class SonivaleApplication : public QApplication {
public:
    SonivaleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of the exception being handled; call it from a catch block.
void ShowCurrentException();

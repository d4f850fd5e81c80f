// Program entry: shared state, the windows in start-up order, then the event loop.
#include "app/Main.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    SonivaleApplication app(argc, argv);
    try {
        QApplication::setApplicationName(AppCaption);
        QApplication::setApplicationDisplayName(AppCaption);
        InitMainModule();
        CreateApplicationWindows();
        if (!HandOverMode)
            frmMain->show();
        QApplication::exec();
    } catch (...) {
        ShowCurrentException();
    }
    DestroyApplicationWindows();
    return 0;
}

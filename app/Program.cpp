// Program entry: shared state, the windows in start-up order, then the event loop.
#include "app/Main.h"
#include "app/ProgramEnd.h"
#include "platform/Application.h"
#include "platform/spawn/LeftoverGuard.h"

int main(int argc, char** argv) {
    SonivaleApplication app(argc, argv);
    try {
        // The name only: a display name would be appended to every window title.
        QApplication::setApplicationName(AppCaption);
        // Closing the main window ends the program; a dialog closed while the main window is
        // hidden (in the tray, or during a hidden hand-over) must not.
        QApplication::setQuitOnLastWindowClosed(false);
        InitMainModule();
        CreateApplicationWindows();
        // Told to end from outside, or losing its display, the program ends a run as Stop does,
        // leaving no partial file.
        const ProgramEnd end(EndRunsForExit, EndRunsOnDisplayLoss);
        // A hand-over that is not hidden shows the list it brought.
        if (!HandOverMode || !HandOverHidden)
            frmMain->show();
        QApplication::exec();
    } catch (...) {
        ShowCurrentException();
    }
    DestroyApplicationWindows();
    // The orderly end, once the runs have cleaned up: the guard forgets its files. Any other
    // end leaves it to remove what is still registered.
    LeftoverGuard::OfProgram().End();
    return 0;
}

#pragma once

#include <QList>
#include <QString>

class QWidget;

// How a row of a list came out; each is drawn as a gradient between two colours.
enum class RowOutcome { Converting, Converted, SourceMissing, Failed, ConvertedWithWarning };

// What the conversion window needs of the window whose list it converts (the main window):
// rows are that list's rows, counted from 0.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;

    // The window itself: the conversion window is centred on it.
    virtual QWidget* HostWindow() = 0;
    virtual bool IsRowTicked(int row) const = 0;
    virtual void ColourRow(int row, RowOutcome outcome) = 0;
    // Scrolls on when `row` comes near the bottom of the view.
    virtual void ScrollToRow(int row) = 0;
    virtual int TopRow() const = 0;
    virtual void SetTopRow(int row) = 0;
    // Removes the rows (ascending) and numbers the rest afresh.
    virtual void RemoveConvertedRows(const QList<int>& rows) = 0;
    virtual void SetListLocked(bool locked) = 0;
    // The window's title and its tray hint.
    virtual void ShowTitle(const QString& title) = 0;
    // `text` shortened with an ellipsis in its middle when it is wider than `width` pixels.
    virtual QString FitText(const QString& text, int width) = 0;
    // Background: the window goes out of sight (false when it was not visible) and comes back.
    virtual bool MinimizeHost() = 0;
    virtual void RestoreHost() = 0;
    // The output folder typed was made: it no longer shows as missing.
    virtual void OutputFolderMade() = 0;
    // The run has ended: the commands are enabled as the list now calls for.
    virtual void RunEnded() = 0;
    // Closes the window (and so the program); false when the close was refused.
    virtual bool CloseHost() = 0;
    // Saves what the window's close saves (the settings and the list), for an end of the
    // program that may come without the close (the power-off).
    virtual void SaveForExit() = 0;
};

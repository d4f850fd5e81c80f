#pragma once

class QFileDialog;

// The file-name completion list of a file dialog is a window of its own: it goes with the
// dialog when the dialog closes, and does not come back while the dialog is closed (the
// dialog's folder may finish loading after the dialog was answered).
void CloseCompletionWithDialog(QFileDialog* dialog);

// A dialog keeps a listing of its folder and, by default, watches the folder for changes even
// while it is closed: with a conversion writing into that folder, every new file would make it
// list the whole folder again. It watches only while it is open, and lists the folder anew as
// it opens.
void WatchFolderOnlyWhileShown(QFileDialog* dialog);

#pragma once

class QFileDialog;

// The file-name completion list of a file dialog is a window of its own: it goes with the
// dialog when the dialog closes, and does not come back while the dialog is closed (the
// dialog's folder may finish loading after the dialog was answered).
void CloseCompletionWithDialog(QFileDialog* dialog);

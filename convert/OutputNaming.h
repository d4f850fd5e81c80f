#pragma once

#include <QString>

class QWidget;

// Item indexes of the options' cbOutputExists: what happens to an output name already taken.
enum OutputExistsPolicy : int {
    oePolicyRename = 0,    // the first free numbered name
    oePolicyOverwrite = 1, // delete the existing file
    oePolicyAsk = 2,       // the dialog for an existing output file
};

// The name settled for one output.
struct OutputName {
    QString targetFile;      // empty when none was settled
    bool fileFailed = false; // the file is passed over (Skip, or no output folder)
};

// True when both paths reach the same existing file (device and inode), however they are
// spelled: through links, "..", or another letter case on a folding file system.
bool SameFile(const QString& a, const QString& b);

// True when something (a file, a folder, a dangling link) already has this name.
bool NameTaken(const QString& path);

// folder + baseName + "[n]" + extension for the smallest n from 2 whose name is free.
QString NumberedName(const QString& folder, const QString& baseName, const QString& extension);

// The folder outputs of `source` go to, ending in "/": `outDirText`, created when missing (one
// level), or the source's own folder when `outDirText` is `sameAsSourceText`. Empty when the
// folder cannot be created; "Cannot create new folder for output files" has been shown then.
QString OutputFolder(const QString& source, const QString& outDirText,
                     const QString& sameAsSourceText, QWidget* parent);

// Names the output `folder` + `baseName` + `extension`; when that name is taken, `policy`
// decides. `source` is never chosen for overwriting.
OutputName SettleOutputName(const QString& folder, const QString& baseName,
                            const QString& extension, const QString& source, int policy,
                            QWidget* parent);

// The output of `source` with `extension` for a conversion: the main window's output folder,
// the source's base name and the options' policy for an existing file.
OutputName MakeOutputFileName(const QString& source, const QString& extension, QWidget* parent);

// Deletes an existing output before it is replaced; on failure shows "Cannot delete already
// existing output file:" with the path and returns false.
bool DeleteExistingOutput(const QString& path, QWidget* parent);

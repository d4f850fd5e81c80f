#pragma once

#include "common/JobOptions.h"

#include <QString>
#include <QStringList>

class QWidget;

// The name settled for one output.
struct OutputName {
    QString targetFile;         // empty when none was settled
    bool fileFailed = false;    // the file is passed over (Skip, or no output folder)
    bool folderCreated = false; // the output folder was made for it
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
// decides. `source` is never chosen for overwriting, nor any of `runOutputs` (the outputs the
// run has written so far and the other sources of the run): those get the next numbered name.
OutputName SettleOutputName(const QString& folder, const QString& baseName,
                            const QString& extension, const QString& source, int policy,
                            QWidget* parent, const QStringList& runOutputs = {});

// The output of `source` for a conversion: in the folder `outDirText` names (see OutputFolder),
// named `baseName` (the source's own base name when empty) and `extension`, with `policy` for a
// name already taken.
OutputName MakeOutputFileName(const QString& source, const QString& baseName,
                              const QString& extension, const QString& outDirText, int policy,
                              QWidget* parent, const QStringList& runOutputs = {});

// Overwrite leaves an existing output in place until the new one takes its place; true when
// `path` can be replaced so. Otherwise shows "Cannot delete already existing output file:"
// with the path and returns false.
bool CanReplaceOutput(const QString& path, QWidget* parent);

/*
 * Settles the path each output is written to. MakeOutputFileName resolves the folder through
 * OutputFolder. SettleOutputName then tries folder + base + extension. When that name is taken, it
 * first protects the run's own outputs and sources, then applies the policy: a numbered name,
 * overwriting after CanReplaceOutput, or asking through the shared dialog. SettleOutputName
 * enables the dialog's Overwrite only when the candidate is not the source, and AskNewFileName
 * relies on that state.
 */
#include "convert/OutputNaming.h"

#include "common/FileNames.h"
#include "common/Shared.h"
#include "convert/Messages.h"
#include "convert/NewFileName.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

#include <sys/stat.h>

bool SameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    // A path that cannot be stat'ed, such as an output not yet written, never matches anything.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool NameTaken(const QString& path) {
    const QFileInfo info(path);
    // isSymLink catches a dangling link, for which exists() follows the link and reports false.
    return info.exists() || info.isSymLink();
}

QString NumberedName(const QString& folder, const QString& baseName, const QString& extension) {
    // Numbering starts at 2, so the unnumbered name counts as the first; the loop ends only at a
    // free name.
    for (int n = 2;; ++n) {
        const QString candidate = folder + baseName + '[' + QString::number(n) + ']' + extension;
        if (!NameTaken(candidate))
            return candidate;
    }
}

QString OutputFolder(const QString& source, const QString& outDirText,
                     const QString& sameAsSourceText, QWidget* parent) {
    // The texts are compared as they stand, not as paths. A source without a slash yields an empty
    // folder, which callers treat as failure.
    if (outDirText == sameAsSourceText) {
        const int slash = source.lastIndexOf('/');
        return slash >= 0 ? source.left(slash + 1) : QString();
    }
    QString folder = AbsoluteFolder(outDirText);
    // mkdir makes one level only, so a missing parent folder makes this fail.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        ShowMessageBox(parent, StringsText("15", "Cannot create new folder for output files"),
                       AppCaption, MsgIcon::Warning);
        return {};
    }
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

bool CanReplaceOutput(const QString& path, QWidget* parent) {
    // The new output takes the old one's place once it is written and checked, so the old one
    // stays until then; a folder or anything else that is not a file cannot be replaced so.
    const QFileInfo info(path);
    // The folder must be writable for the new file to take the old one's place there.
    if (info.isFile() && !info.isSymLink() && QFileInfo(info.absolutePath()).isWritable())
        return true;
    WarnAboutFile(parent, "16", "Cannot delete already existing output file:", path);
    return false;
}

OutputName SettleOutputName(const QString& folder, const QString& baseName,
                            const QString& extension, const QString& source, int policy,
                            QWidget* parent, const QStringList& runOutputs) {
    const QString candidate = folder + baseName + extension;
    if (!NameTaken(candidate))
        return {candidate, false};
    // An output this run wrote, or a source still to come, is never replaced by it, whatever the
    // policy.
    for (const QString& written : runOutputs)
        if (written == candidate || SameFile(written, candidate))
            return {NumberedName(folder, baseName, extension), false};

    // AskNewFileName reads a disabled but checked Overwrite as a kept answer that cannot apply to
    // this file.
    const bool isSource = SameFile(candidate, source);
    frmNewFileName->rbOverwrite->setEnabled(!isSource);
    switch (policy) {
    case oePolicyRename:
        return {NumberedName(folder, baseName, extension), false};
    case oePolicyOverwrite:
        // Overwriting the source is asked about rather than silently renamed.
        if (isSource)
            return AskNewFileName(folder, baseName, extension, source, parent);
        if (CanReplaceOutput(candidate, parent))
            return {candidate, false};
        return {NumberedName(folder, baseName, extension), false};
    case oePolicyAsk:
        return AskNewFileName(folder, baseName, extension, source, parent);
    // An unknown policy settles no name yet leaves fileFailed false.
    default:
        return {};
    }
}

OutputName MakeOutputFileName(const QString& source, const QString& baseName,
                              const QString& extension, const QString& outDirText, int policy,
                              QWidget* parent, const QStringList& runOutputs) {
    // This is measured before OutputFolder can create the folder, so it tells whether this call
    // made it.
    const bool createdNow = !outDirText.isEmpty() && !QFileInfo(outDirText).isDir();
    // With an empty sameAsSourceText, an empty outDirText means the source's own folder.
    const QString folder = OutputFolder(source, outDirText, QString(), parent);
    if (folder.isEmpty())
        return {QString(), true};
    OutputName name = SettleOutputName(folder, baseName.isEmpty() ? FileBaseName(source) : baseName,
                                       extension, source, policy, parent, runOutputs);
    name.folderCreated = createdNow;
    return name;
}

#include "convert/RowOutput.h"

#include "common/FileNames.h"
#include "common/JobOptions.h"
#include "convert/NewFileName.h"
#include "convert/OutputNaming.h"
#include "plugins/ToolAgreement.h"

#include <QFile>
#include <QRadioButton>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Numbered names tried, and questions asked, before an output gives up its place.
constexpr int kMaxNumber = 100000;
constexpr int kMaxRounds = 100;

std::string Encoded(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// The folder part of `path`, ending in "/".
QString FolderText(const QString& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

PlacedOutput Placed(const QString& path, const HeldFolder& folder, FileKey key) {
    // As it is under its new name: a FUSE file system may renumber a file it renames.
    key = RenamedFileKeyAt(folder.Fd(), Encoded(FileNameOf(path)), key).value_or(key);
    return {PlacedOutput::Outcome::Placed, path, folder.Duplicate(), key, 0};
}

PlacedOutput NotPlaced(PlacedOutput::Outcome outcome, int error = 0) {
    return {outcome, QString(), HeldFolder(), FileKey{}, error};
}

// Under the first free numbered name of the settled one, in the output's own folder.
PlacedOutput PlaceNumbered(GuardedFile& output, const OutputSlot& slot) {
    const FileKey key = output.File().Key();
    const HeldFolder folder = output.File().Folder().Duplicate();
    const QString folderText = FolderText(QFile::decodeName(output.File().Path().c_str()));
    for (int n = 2; n < kMaxNumber; ++n) {
        const QString name = slot.baseName + '[' + QString::number(n) + ']' + slot.extension;
        if (output.MoveTo(folder, Encoded(name)))
            return Placed(folderText + name, folder, key);
        if (errno != EEXIST)
            return NotPlaced(PlacedOutput::Outcome::Failed, errno);
    }
    return NotPlaced(PlacedOutput::Outcome::Failed, EEXIST);
}

// In the place of the file `old` under `name` in `folder`, only while that file stands there.
bool ReplaceOld(GuardedFile& output, const HeldFolder& folder, const std::string& name,
                FileKey old) {
    const OwnedFile& file = output.File();
    // Should the program die between the swap and the removal, the old file, by then under the
    // hidden name, goes as the user asked.
    const GuardedFile swapped(OwnedFile::Expected(file.Folder().Duplicate(), file.Name(), old));
    if (!ReplaceFileAt(file.Folder().Fd(), file.Name(), folder.Fd(), name, old))
        return false;
    output.Release();
    return true;
}

// The question about the taken name `wanted`, as at a row's start.
OutputName AskAgain(const QString& wanted, const PlaceRules& rules) {
    const QString base = FileBaseName(wanted);
    const QString extension = FileNameOf(wanted).mid(base.size());
    frmNewFileName->rbOverwrite->setEnabled(!SameFile(wanted, rules.source));
    return AskNewFileName(FolderText(wanted), base, extension, rules.source, rules.parent);
}

} // namespace

GuardedFile MakeHiddenOutput(const QString& target) {
    const std::string folder = Encoded(FolderText(target));
    const std::string name = Encoded(FileNameOf(target));
    const std::string extension = Encoded(LowerExtension(target));
    OwnedFile made;
    for (int number = 1; number <= 100; ++number) {
        made = OwnedFile::Create(folder + HiddenFileName(::getpid(), name, extension, "", number));
        if (made.Valid() || errno != EEXIST)
            break;
    }
    const int error = errno; // told to the caller of a file not made
    GuardedFile guarded(std::move(made));
    errno = error;
    return guarded;
}

OutputSlot SlotOf(const QString& target, const QString& baseName, const QString& extension,
                  std::optional<FileKey> replaces) {
    const QString name = FileNameOf(target);
    if (name.startsWith(baseName) && name.endsWith(extension))
        return {target, baseName, extension, replaces};
    const QString base = FileBaseName(name);
    return {target, base, name.mid(base.size()), replaces};
}

PlacedOutput PlaceOutput(GuardedFile& output, const OutputSlot& slot, const PlaceRules& rules) {
    if (!output.Valid())
        return NotPlaced(PlacedOutput::Outcome::Failed, ENOENT);
    const FileKey key = output.File().Key();
    if (slot.replaces && !rules.mayReplace)
        return PlaceNumbered(output, slot);
    const QString ownFolder = FolderText(QFile::decodeName(output.File().Path().c_str()));
    QString wanted = slot.target;
    // The file the user chose to replace; none known: the name must be free.
    FileKey old = slot.replaces.value_or(FileKey{});
    for (int round = 0; round < kMaxRounds; ++round) {
        // The output's own folder as it was held since the row started; a folder the user names
        // in the question as it is now.
        const HeldFolder folder = FolderText(wanted) == ownFolder
                                      ? output.File().Folder().Duplicate()
                                      : HeldFolder(Encoded(FolderText(wanted)));
        const std::string name = Encoded(FileNameOf(wanted));
        if (old.Known() ? ReplaceOld(output, folder, name, old) : output.MoveTo(folder, name))
            return Placed(wanted, folder, key);
        if (old.Known() && errno == ENOENT) {
            old = {}; // gone meanwhile: the name may be free
            continue;
        }
        if (errno != EEXIST)
            return NotPlaced(PlacedOutput::Outcome::Failed, errno);
        // Taken since the row started: the setting decides again.
        old = {};
        if (rules.policy != oePolicyAsk || !frmNewFileName)
            return PlaceNumbered(output, slot);
        const OutputName answer = AskAgain(wanted, rules);
        if ((rules.stopped && rules.stopped()) || !output.Valid() || answer.fileFailed ||
            answer.targetFile.isEmpty())
            return NotPlaced(PlacedOutput::Outcome::Skipped);
        if (answer.targetFile == wanted)
            old = folder.KeyOf(name).value_or(FileKey{}); // the file the user now chose to replace
        else
            wanted = answer.targetFile;
    }
    return PlaceNumbered(output, slot);
}

void GuardedScratch::Made(int folderFd, const std::string& scratch, dev_t dev, ino_t ino,
                          const std::string& target) {
    const HeldFolder folder = HeldFolder::FromDescriptor(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    const FileKey copy{dev, ino};
    names_.emplace_back(OwnedFile::Expected(folder.Duplicate(), scratch, copy));
    names_.emplace_back(OwnedFile::Expected(folder.Duplicate(), target, copy));
    // Once the copy is in its place, the file it replaced is under the copy's name a moment.
    if (const std::optional<FileKey> file = folder.KeyOf(target); file && *file != copy)
        names_.emplace_back(OwnedFile::Expected(folder.Duplicate(), scratch, *file));
}

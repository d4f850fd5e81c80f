#include "convert/RowOutput.h"

#include "common/FileNames.h"
#include "common/JobOptions.h"
#include "convert/NewFileName.h"
#include "convert/OutputNaming.h"
#include "plugins/ToolAgreement.h"

#include <QFile>
#include <QRadioButton>

#include <algorithm>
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

PlacedOutput NotPlaced(PlacedOutput::Outcome outcome, int error = 0, const QString& path = {}) {
    return {outcome, path, HeldFolder(), FileKey{}, error};
}

// `name` is baseName + extension or one of its numbered names (baseName + "[n]" + extension).
bool OfFamily(const QString& name, const QString& baseName, const QString& extension) {
    if (!name.startsWith(baseName) || !name.endsWith(extension) ||
        name.size() < baseName.size() + extension.size())
        return false;
    const QString number =
        name.mid(baseName.size(), name.size() - baseName.size() - extension.size());
    if (number.isEmpty())
        return true;
    if (number.size() < 3 || !number.startsWith('[') || !number.endsWith(']'))
        return false;
    const QString digits = number.mid(1, number.size() - 2);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
}

// Writes the whole of the file `from` (that very file) into the new empty file `to`, on its
// disk before it returns. False (errno set) else.
bool CopyWhole(const OwnedFile& from, const OwnedFile& to) {
    if (!from.StillThere()) {
        errno = ENOENT;
        return false;
    }
    const BinaryFile in(from.OpenPath(), BinaryFile::Mode::Read);
    BinaryFile out(to.OpenPath(), BinaryFile::Mode::ReadWrite);
    return in.IsOpen() && out.IsOpen() && out.AppendFrom(in, 0, in.Size()) && out.Sync();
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

// Gives a row's output a name: in the folder it was made in, or in another one the user named;
// on another disk a copy made in that folder takes the name, and the output goes only then.
class Placement {
public:
    explicit Placement(GuardedFile& output)
        : output_(output), ownFolder_(FolderText(QFile::decodeName(output.File().Path().c_str()))) {
    }
    // A copy that took no name goes.
    ~Placement() { copy_.Remove(); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

    // The folder of `path`: the output's own as it was held since the row started, the one a
    // copy was made in, or another as it is now.
    HeldFolder FolderOf(const QString& path) const {
        const QString folder = FolderText(path);
        if (folder == ownFolder_)
            return output_.File().Folder().Duplicate();
        if (copy_.Valid() && folder == copyFolder_)
            return copy_.File().Folder().Duplicate();
        return HeldFolder(Encoded(folder));
    }

    // Gives the output the name `path` only while that name is free, or in the place of the
    // file `old` while that very file stands there. False (errno set) else.
    bool Take(const QString& path, FileKey old) {
        const HeldFolder folder = FolderOf(path);
        if (!folder.Valid())
            return false;
        const std::string name = Encoded(FileNameOf(path));
        const bool inCopysFolder = copy_.Valid() && FolderText(path) == copyFolder_;
        GuardedFile& file = inCopysFolder ? copy_ : output_;
        if (TakeWith(file, folder, name, old))
            return Taken(path, folder);
        if (errno != EXDEV || inCopysFolder || !CopyInto(path))
            return false;
        const HeldFolder copyFolder = copy_.File().Folder().Duplicate();
        return TakeWith(copy_, copyFolder, name, old) && Taken(path, copyFolder);
    }

    // The first free numbered name of `slot`, beside its name.
    bool TakeNumbered(const OutputSlot& slot) {
        const QString folder = FolderText(slot.target);
        for (int n = 2; n < kMaxNumber; ++n) {
            const QString path =
                folder + slot.baseName + '[' + QString::number(n) + ']' + slot.extension;
            if (Take(path, {}))
                return true;
            if (errno != EEXIST)
                return false;
        }
        errno = EEXIST;
        return false;
    }

    PlacedOutput Result() const {
        return {PlacedOutput::Outcome::Placed, path_, folder_.Duplicate(), key_, 0};
    }

private:
    bool TakeWith(GuardedFile& file, const HeldFolder& folder, const std::string& name,
                  FileKey old) {
        key_ = file.File().Key();
        return old.Known() ? ReplaceOld(file, folder, name, old) : file.MoveTo(folder, name);
    }

    // The file now under `path` is the output: the other one goes.
    bool Taken(const QString& path, const HeldFolder& folder) {
        path_ = path;
        // As it is under its new name: a FUSE file system may renumber a file it renames.
        key_ = RenamedFileKeyAt(folder.Fd(), Encoded(FileNameOf(path)), key_).value_or(key_);
        folder_ = folder.Duplicate();
        if (output_.Valid())
            output_.Remove();
        copy_.Remove();
        return true;
    }

    // A new hidden file in the folder of `path` with the output's content.
    bool CopyInto(const QString& path) {
        copy_.Remove();
        copy_ = MakeHiddenOutput(path);
        if (!copy_.Valid())
            return false;
        copyFolder_ = FolderText(path);
        if (CopyWhole(output_.File(), copy_.File()))
            return true;
        const int error = errno;
        copy_.Remove();
        errno = error;
        return false;
    }

    GuardedFile& output_;
    QString ownFolder_;
    GuardedFile copy_; // the output copied into a folder on another disk
    QString copyFolder_;
    QString path_; // the name taken, in folder_, by the file key_
    HeldFolder folder_;
    FileKey key_;
};

// Under the first free numbered name of `slot`, beside it.
PlacedOutput PlaceNumbered(Placement& placement, const OutputSlot& slot) {
    if (placement.TakeNumbered(slot))
        return placement.Result();
    return NotPlaced(PlacedOutput::Outcome::Failed, errno, slot.target);
}

// The question about the taken name of `wanted`, as at a row's start: the new name proposed is
// the first free numbered one of its base name.
OutputName AskAgain(const OutputSlot& wanted, const PlaceRules& rules) {
    frmNewFileName->rbOverwrite->setEnabled(!SameFile(wanted.target, rules.source));
    return AskNewFileName(FolderText(wanted.target), wanted.baseName, wanted.extension,
                          rules.source, rules.parent, wanted.target);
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
    if (OfFamily(name, baseName, extension))
        return {target, baseName, extension, replaces};
    const QString base = FileBaseName(name);
    return {target, base, name.mid(base.size()), replaces};
}

PlacedOutput PlaceOutput(GuardedFile& output, const OutputSlot& slot, const PlaceRules& rules) {
    if (!output.Valid())
        return NotPlaced(PlacedOutput::Outcome::Failed, ENOENT, slot.target);
    Placement placement(output);
    if (slot.replaces && !rules.mayReplace)
        return PlaceNumbered(placement, slot);
    OutputSlot wanted = slot;
    // The file the user chose to replace; none known: the name must be free.
    FileKey old = slot.replaces.value_or(FileKey{});
    for (int round = 0; round < kMaxRounds; ++round) {
        if (placement.Take(wanted.target, old))
            return placement.Result();
        if (old.Known() && errno == ENOENT) {
            old = {}; // gone meanwhile: the name may be free
            continue;
        }
        if (errno != EEXIST)
            return NotPlaced(PlacedOutput::Outcome::Failed, errno, wanted.target);
        // Taken since the row started: the setting decides again. An answer kept from an
        // earlier question stands for its setting, and none replaces a file the user was not
        // shown.
        if (rules.policy != oePolicyAsk || !frmNewFileName || frmNewFileName->AnswerKept())
            return PlaceNumbered(placement, wanted);
        const std::string name = Encoded(FileNameOf(wanted.target));
        const FileKey asked = placement.FolderOf(wanted.target).KeyOf(name).value_or(FileKey{});
        const OutputName answer = AskAgain(wanted, rules);
        if ((rules.stopped && rules.stopped()) || !output.Valid() || answer.fileFailed ||
            answer.targetFile.isEmpty())
            return NotPlaced(PlacedOutput::Outcome::Skipped);
        // Overwrite replaces the file the question was about, only while it stands there.
        old = answer.targetFile == wanted.target ? asked : FileKey{};
        if (answer.targetFile != wanted.target)
            wanted = SlotOf(answer.targetFile, wanted.baseName, wanted.extension, {});
    }
    return PlaceNumbered(placement, wanted);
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

#pragma once

// A row's output is made under a hidden name of this program in the output folder, written,
// checked and tagged there, and only then given its own name: never over a file the row did not
// make, save the one the user chose to replace when the row started.

#include "audioinfo/FileAccess.h"
#include "platform/spawn/LeftoverGuard.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

// A new file under a hidden name of this process beside `target`, in its folder as it is now
// (held from then on), registered with the guard; not Valid (errno set) when none can be made.
GuardedFile MakeHiddenOutput(const QString& target);

// The name settled for an output when its row started.
struct OutputSlot {
    QString target; // the whole path
    // The numbered names that stand in for it: baseName + "[2]" + extension, ...
    QString baseName, extension;
    // The file that stood there then, which the user chose to replace.
    std::optional<FileKey> replaces;
};

// The slot of `target`, settled for an output of `baseName` and `extension`: its numbered names
// are those of `baseName` when `target` is one of them (or baseName + extension itself), else
// those of the name the user typed.
OutputSlot SlotOf(const QString& target, const QString& baseName, const QString& extension,
                  std::optional<FileKey> replaces);

// What decides when the settled name is taken at the end.
struct PlaceRules {
    int policy = 0;         // the existing-output setting (oePolicyRename, ...)
    bool mayReplace = true; // the output may take the place of `replaces` (it passed its check)
    QString source;         // never offered for overwriting
    QWidget* parent = nullptr;
    std::function<bool()> stopped; // asked after a question: the run was stopped meanwhile
};

struct PlacedOutput {
    enum class Outcome { Placed, Skipped, Failed };
    Outcome outcome = Outcome::Failed;
    QString path;      // the name it took; of a failure, the name it could not take
    HeldFolder folder; // the folder it went into, held
    FileKey key;       // the file now under it
    int error = 0;     // errno of a failure
};

// Gives `output` (a file made by MakeHiddenOutput) the settled name, in the folder it was made
// in, only while that name is free, or in the place of the file the user chose to replace while
// that very file stands there. When another file took the name meanwhile, the setting decides
// again: Rename and Overwrite take the first free numbered name of the slot's base name, and so
// does Ask when its answer is kept ("don't show": the user is shown no file, so none is
// replaced); else Ask asks (Skip leaves the output where it is, for the caller to remove). A
// name typed in a folder on another disk gets a copy of the output made there, and the output
// goes once the copy has the name. An output that may not replace the file that stood there
// takes a numbered name beside it.
PlacedOutput PlaceOutput(GuardedFile& output, const OutputSlot& slot, const PlaceRules& rules);

// The scratch copy a tag writer makes beside a file of the program's own, registered with the
// guard under each name that may hold it or the file it replaces, until this goes.
class GuardedScratch : public ScratchWatch {
public:
    void Made(int folderFd, const std::string& scratch, dev_t dev, ino_t ino,
              const std::string& target) override;

private:
    std::vector<GuardedFile> names_;
};

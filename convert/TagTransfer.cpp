#include "convert/TagTransfer.h"

// No tag reader or writer is wired in yet: sources give no tags and outputs are left as the
// encoder wrote them.

int TagSourceKind = -1;

void ReadSourceTags(const QString& source) {
    Q_UNUSED(source);
    TagSourceKind = -1;
}

bool WriteTargetTags(const QString& output) {
    Q_UNUSED(output);
    return true;
}

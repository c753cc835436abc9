#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QString>

namespace vellomar::platform {

// Swaps what two paths hold in one step (renameat2 with RENAME_EXCHANGE): each name then holds
// what the other held, and at no moment does either name hold nothing, so a process killed
// on either side of it leaves both files whole under one of the two names.
//
// Acts only while each path holds exactly the version given (same device, inode, size,
// modification and change times); otherwise refused with ESTALE and nothing changes. A file
// system that cannot exchange (exFAT, FAT, some FUSE file systems) refuses with EINVAL, and
// nothing changes either. Should another program replace either file between that check and
// the exchange, the two are exchanged back and the call fails with ESTALE. Asks the fault seam
// Rename(first), then Rename(second). Blocking, thread-safe.
[[nodiscard]] Status exchangeFiles(const QString &first, const FileIdentity &firstExpected, const QString &second,
                                   const FileIdentity &secondExpected);

} // namespace vellomar::platform

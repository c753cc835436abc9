#pragma once

#include "platform/FileIdentity.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace vellomar::core {

// What the removal gate protects, known by device and inode as well as by path: a second path
// to a protected file or folder (a bind mount of it, a hard link, a folder on the way swapped
// for a link) reaches the same identity, whatever its path says.
struct ProtectedIdentity {
    QString path;   // where it was found
    QString reason; // the refusal's reason
};

// A set of protected identities, each with its place and reason; the first added for an
// identity keeps it. Not thread-safe: one per check.
class ProtectedIdentities final {
public:
    void add(const platform::FileIdentity &identity, const QString &path, const QString &reason);
    // The entry for the same file (device and inode), or none.
    [[nodiscard]] const ProtectedIdentity *find(const platform::FileIdentity &identity) const;
    [[nodiscard]] bool isEmpty() const { return m_byFile.isEmpty(); }

private:
    QHash<std::pair<uint64_t, uint64_t>, ProtectedIdentity> m_byFile;
};

// The first protected identity met in the walk below the folder `folder` (the folder itself
// not included), or none. The walk is the one a removal makes: links are never followed, a
// folder something is mounted on is entered; it stops at the first one met.
[[nodiscard]] std::optional<ProtectedIdentity> firstProtectedBelow(const QString &folder,
                                                                   const ProtectedIdentities &protectedOnes);

} // namespace vellomar::core

#include "core/files/ProtectedIdentities.h"

#include "platform/FileTree.h"

namespace vellomar::core {

using platform::FileIdentity;

void ProtectedIdentities::add(const FileIdentity &identity, const QString &path, const QString &reason)
{
    const std::pair<uint64_t, uint64_t> key{identity.device, identity.inode};
    if (identity.known() && !m_byFile.contains(key))
        m_byFile.insert(key, ProtectedIdentity{path, reason});
}

const ProtectedIdentity *ProtectedIdentities::find(const FileIdentity &identity) const
{
    const auto found = m_byFile.constFind({identity.device, identity.inode});
    return found == m_byFile.cend() ? nullptr : &found.value();
}

std::optional<ProtectedIdentity> firstProtectedBelow(const QString &folder, const ProtectedIdentities &protectedOnes)
{
    std::optional<ProtectedIdentity> met;
    (void)platform::walkTree(folder, {}, [&](const platform::TreeEntry &entry) {
        if (const ProtectedIdentity *hit = protectedOnes.find(entry.identity)) {
            met = *hit;
            return platform::TreeStep::stop;
        }
        return platform::TreeStep::next;
    });
    return met;
}

} // namespace vellomar::core

/*
 * Converts a file identity to a JSON object and back; both functions spell out the same five keys,
 * so a key changed in one must change in the other.
 */
#include "platform/FileIdentityJson.h"

namespace vellomar::platform {

nlohmann::json identityFields(const FileIdentity &identity)
{
    return {{"device", identity.device},
            {"inode", identity.inode},
            {"size", identity.byteSize},
            {"modified", identity.modifiedNanoseconds},
            {"changed", identity.changedNanoseconds}};
}

FileIdentity identityFromFields(const nlohmann::json &entry)
{
    FileIdentity identity;
    identity.device = entry.at("device").get<uint64_t>();
    identity.inode = entry.at("inode").get<uint64_t>();
    identity.byteSize = entry.at("size").get<int64_t>();
    identity.modifiedNanoseconds = entry.at("modified").get<int64_t>();
    identity.changedNanoseconds = entry.at("changed").get<int64_t>();
    // The kind is not stored, so it is set here: an identity of anything else would come back as a
    // regular file.
    identity.kind = FileIdentity::Kind::regularFile;
    return identity;
}

} // namespace vellomar::platform

#pragma once

#include "platform/FileIdentity.h"

#include <nlohmann/json.hpp>

// How the memories and journals that recognise a file again store what it was: the same five
// fields ("device", "inode", "size", "modified", "changed") wherever an identity is kept.
namespace vellomar::platform {

// The five fields as an object, to be stored as it is or merged into an entry.
[[nodiscard]] nlohmann::json identityFields(const FileIdentity &identity);
// The identity those fields describe, as a regular file; throws nlohmann::json::exception
// when a field is missing or of the wrong type, so a damaged entry is skipped by its reader.
[[nodiscard]] FileIdentity identityFromFields(const nlohmann::json &entry);

} // namespace vellomar::platform

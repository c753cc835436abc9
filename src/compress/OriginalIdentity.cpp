/*
 * Takes a file's identity before encoding and later compares the path against it, with the change
 * time checked down to its nanosecond part.
 */
#include "compress/OriginalIdentity.h"

namespace vellomar::compress {

std::optional<platform::FileIdentity> captureOriginal(const QString &path)
{
    return platform::regularFileIdentity(path);
}

bool originalStillAsSeen(const QString &path, const platform::FileIdentity &seen)
{
    const auto now = platform::fileIdentity(path);
    return now && now->isUnchanged(seen) && now->changedNanoseconds == seen.changedNanoseconds;
}

} // namespace vellomar::compress

/*
 * Gets both dates from a single read of the item's facts, passed on unchanged.
 */
#include "utilities/ItemDates.h"

#include "platform/FileOps.h"

namespace vellomar::utilities {

ItemDates fileDates(const QString &path)
{
    const platform::FileFacts facts = platform::readFileFacts(path);
    return {facts.createdAt, facts.modifiedAt};
}

} // namespace vellomar::utilities

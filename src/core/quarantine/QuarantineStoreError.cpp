/*
 * Converts the store's failures to platform::Error and back, with the enum's number in `code` as
 * the only link between the two directions. The wording can therefore change without affecting how
 * an error is recognised.
 */
#include "core/quarantine/QuarantineStoreError.h"

namespace vellomar::core {

// keeperMissing and cannotSwap ignore fileName; the other messages are built around it, so without
// a name they lack their subject.
QString errorDescription(QuarantineStoreError error, const QString &fileName)
{
    // With no default case, compilers that check enum switches can warn when a new value has no
    // text.
    switch (error) {
    case QuarantineStoreError::fileMissing:
        return fileName + QStringLiteral(" is no longer where Vellomar left it, so it can’t be moved.");
    case QuarantineStoreError::keeperMissing:
        return QStringLiteral("The previously kept file is no longer at its path, so Vellomar can’t swap.");
    case QuarantineStoreError::cannotSwap:
        return QStringLiteral("This quarantine item has no linked kept file to swap with.");
    case QuarantineStoreError::notInStore:
        return fileName
            + QStringLiteral(" is not a file inside a quarantine folder, so Vellomar won’t move or delete it.");
    case QuarantineStoreError::replacedInStore:
        return QStringLiteral("The file at the place of ") + fileName
            + QStringLiteral(" in the Quarantine is not the one Vellomar put there, so Vellomar won’t move or delete it.");
    case QuarantineStoreError::keeperInQuarantine:
        return fileName
            + QStringLiteral(" is a file in the Quarantine, so it can’t be the copy that is kept; nothing was moved.");
    case QuarantineStoreError::keeperIsItself:
        return fileName
            + QStringLiteral(" is itself the copy that is kept, so it can’t be quarantined as its duplicate; nothing was moved.");
    }
    // Reached only by a value outside the enumerators, which gets an empty text.
    return {};
}

platform::Error makeError(QuarantineStoreError error, const QString &fileName)
{
    return platform::Error{static_cast<int>(error), errorDescription(error, fileName)};
}

// Compares the code alone: -1004 gives notInStore, while a positive errno matches nothing and
// gives nullopt.
std::optional<QuarantineStoreError> storeErrorOf(const platform::Error &error)
{
    // Listed by hand: a new enumerator missing here would still pass through makeError but come
    // back as nullopt.
    for (QuarantineStoreError candidate : {QuarantineStoreError::fileMissing, QuarantineStoreError::keeperMissing,
                                           QuarantineStoreError::cannotSwap, QuarantineStoreError::notInStore,
                                           QuarantineStoreError::replacedInStore,
                                           QuarantineStoreError::keeperInQuarantine,
                                           QuarantineStoreError::keeperIsItself})
        if (error.code == static_cast<int>(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace vellomar::core

#pragma once

#include "platform/Error.h"

#include <QString>

#include <optional>

namespace vellomar::core {

// The store's own failures. Every other failure of a store operation is the platform's file
// error or a manifest error, passed on unchanged. The errors travel as platform::Error whose
// `code` is one of the negative values below (never an errno, so never a permission error)
// and whose `message` is the text the user sees.
enum class QuarantineStoreError {
    fileMissing = -1001,   // payload: the file name
    keeperMissing = -1002,
    cannotSwap = -1003,
    notInStore = -1004,    // payload: the file name; the record points outside the store folders
    replacedInStore = -1005, // payload: the file name; another file now lies at the record's path
    keeperInQuarantine = -1006, // payload: the file name; the copy to keep is a quarantined file
    keeperIsItself = -1007,     // payload: the file name; the copy to keep is the file to quarantine
};

[[nodiscard]] platform::Error makeError(QuarantineStoreError error, const QString &fileName = {});
[[nodiscard]] QString errorDescription(QuarantineStoreError error, const QString &fileName = {});
// The store error an Error carries, if any.
[[nodiscard]] std::optional<QuarantineStoreError> storeErrorOf(const platform::Error &error);

} // namespace vellomar::core

#pragma once

#include "platform/Error.h"

#include <QString>

#include <optional>
#include <variant>

namespace vellomar::compress {

// The engine's own failures; each carries the text a row shows.
struct CompressionError {
    enum class Kind { unreadable, notSmaller, writeFailed, exportFailed, unsupported, folderAccess, alreadyThatSmall };
    Kind kind = Kind::writeFailed;
    QString name;   // the original's file name; for exportFailed the message itself
    QString preset; // alreadyThatSmall: the preset's label

    [[nodiscard]] static CompressionError unreadable(const QString &name) { return {Kind::unreadable, name, {}}; }
    [[nodiscard]] static CompressionError notSmaller(const QString &name) { return {Kind::notSmaller, name, {}}; }
    [[nodiscard]] static CompressionError writeFailed(const QString &name) { return {Kind::writeFailed, name, {}}; }
    [[nodiscard]] static CompressionError exportFailed(const QString &message) { return {Kind::exportFailed, message, {}}; }
    [[nodiscard]] static CompressionError unsupported(const QString &name) { return {Kind::unsupported, name, {}}; }
    [[nodiscard]] static CompressionError folderAccess(const QString &name) { return {Kind::folderAccess, name, {}}; }
    [[nodiscard]] static CompressionError alreadyThatSmall(const QString &name, const QString &preset)
    {
        return {Kind::alreadyThatSmall, name, preset};
    }

    [[nodiscard]] QString description() const;
    friend bool operator==(const CompressionError &, const CompressionError &) = default;
};

// The run was cancelled while this file was being worked on.
struct Cancelled {
    friend bool operator==(const Cancelled &, const Cancelled &) = default;
};

// Why one file's step did not succeed: cancelled, one of the engine's errors, or a failure of
// the platform (a move, the Quarantine, the Trash) with its own message.
using FileFailure = std::variant<Cancelled, CompressionError, platform::Error>;

// The text a failed row shows for a failure that is not a cancellation.
[[nodiscard]] QString failureMessage(const FileFailure &failure);

// Success, or why not.
using StepResult = std::optional<FileFailure>;

} // namespace vellomar::compress

#pragma once

#include "core/MediaItem.h"
#include "core/MediaKind.h"
#include "platform/FileIdentity.h"
#include "platform/FileListing.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One file as the rules see it, and the last library scan reduced to what the duplicate
// conditions need. Plain values; safe to copy between threads.
namespace vellomar::filerules {

struct FileCandidate {
    QString path;
    QString fileName;      // the last path component, unchanged
    QString fileExtension; // lower-cased, without the dot; empty when the name has none
    core::MediaKind kind = core::MediaKind::other;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> addedAt;
    QStringList tags;
    std::optional<QString> contentHash;     // filled only by the planner's hashing
    std::optional<uint64_t> perceptualHash; // likewise, photos only
    std::optional<core::PictureTone> pictureTone; // beside the perceptual hash
    // Which version of the file the hashes and the plan are of (a link not followed): as the
    // folder's listing or walk looked at it, else read by the planner before hashing.
    std::optional<platform::FileIdentity> identity;

    // The candidate for the file at `path`, or none when it is not one: nothing there, not
    // a regular file (links followed: a folder, a FIFO, a device), a hidden or ignored name,
    // or a partial download. Costs one
    // statx and one attribute read; never opens the file. Unreadable tags count as none.
    [[nodiscard]] static std::optional<FileCandidate> make(const QString &path);
    // The same when the caller already has the last component of `path` (a listing).
    [[nodiscard]] static std::optional<FileCandidate> make(const QString &path, const QString &fileName);
    // The same for an entry of a folder listing, with the identity the listing read: a regular
    // file costs no statx of its own (a link is followed with one).
    [[nodiscard]] static std::optional<FileCandidate> make(const platform::ListedEntry &entry);

    friend bool operator==(const FileCandidate &, const FileCandidate &) = default;
};

struct FileDuplicateContext {
    struct NearEntry {
        uint64_t hash = 0;
        QString path;
        std::optional<core::PictureTone> tone;
        friend bool operator==(const NearEntry &, const NearEntry &) = default;
    };

    QHash<QString, QString> exactKeeperByHash; // content hash → standardized path of the first item
    QList<NearEntry> nearHashes;               // library photos with a perceptual hash, in order
    int maxNearDistance = 5;

    // An empty context (no library scan) when `library` is empty. `leaveOut`, standardized,
    // is skipped.
    [[nodiscard]] static FileDuplicateContext make(const QList<core::MediaItem> &library,
                                                   const std::optional<QString> &leaveOut, int maxNearDistance);
    // The library file with this content, unless that is the candidate itself (by its path or,
    // looked at now, by what it is: another path may lead to the same file).
    [[nodiscard]] std::optional<QString> lookup(const QString &contentHash, const QString &candidatePath) const;

    friend bool operator==(const FileDuplicateContext &, const FileDuplicateContext &) = default;
};

} // namespace vellomar::filerules

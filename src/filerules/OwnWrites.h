#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

// The rules' memory of the files they wrote, so that rules which hand files to each other
// settle instead of going round: while a written file is unchanged,
// - a rule never acts on it again when that rule wrote it;
// - a file the rules moved is never moved back into a folder the rules moved it out of;
// - a file the rules wrote by copying is never copied or moved into the folder its source lies in.
// Everything else goes on, so a rule filing into a folder where a second rule takes over still
// files in two passes. Files and folders are known by device and inode, so a folder reached
// through a link is the folder itself. Kept in "file-rules-own-writes.json" in the support
// folder, oldest first (earlier versions kept it in the preference "fileRules.heldBack", which
// is read once and removed); past the bound the oldest are forgotten first. An entry whose
// file changed or is gone is dropped.
//
// Threading: a value. The const functions may run on any thread (the rules' worker filters
// plans with a copy); the others belong to the owner's thread.
namespace vellomar::filerules {

// A file or folder as device and inode.
struct FileKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileKey &, const FileKey &) = default;
    [[nodiscard]] static FileKey of(const platform::FileIdentity &identity) { return {identity.device, identity.inode}; }
    // The folder at `path` (links followed), none when it is not there.
    [[nodiscard]] static std::optional<FileKey> ofFolder(const QString &path);
};

inline size_t qHash(const FileKey &key, size_t seed = 0) noexcept
{
    return ::qHash(key.inode * 0x9E3779B97F4A7C15ULL ^ key.device, seed);
}

// One file a rule wrote, as found right after the write.
struct OwnWrite {
    QString path;
    platform::FileIdentity identity;
    QUuid ruleID;
    bool byCopy = false;
    // Where it must not go back to: for a move, the folders the rules moved it out of; for a
    // copy, the folder of its source.
    QList<FileKey> foldersLeft;
    // The file the write started from (for a move, the same file before it moved), so a
    // file moved on keeps the folders it left earlier.
    std::optional<FileKey> source;

    friend bool operator==(const OwnWrite &, const OwnWrite &) = default;
};

class OwnWrites final {
public:
    // The entries the memory keeps at most.
    static constexpr qsizetype kLimit = 20000;
    static inline const QString kFormerPreferenceKey = QStringLiteral("fileRules.heldBack");
    static inline const QString kFileName = QStringLiteral("file-rules-own-writes.json");

    // Where the memory is kept.
    [[nodiscard]] static QString filePath();
    // Read from its file, or from the former preference while there is no file (then
    // `formerKeyStored` is set: store the memory, then remove the preference). A damaged entry
    // is left out.
    [[nodiscard]] static OwnWrites load(bool *formerKeyStored = nullptr);
    // Writes the file atomically; any thread, one writer at a time (the rules' worker). The
    // status says why it could not.
    [[nodiscard]] static platform::Status store(const nlohmann::json &entries);
    [[nodiscard]] nlohmann::json toJson() const;

    // Whether the item must wait: it would take a file the rules wrote, unchanged, round a loop.
    [[nodiscard]] bool holds(const FileRulePlanItem &item) const;
    // The items that need not wait, in plan order.
    [[nodiscard]] QList<FileRulePlanItem> withoutHeld(QList<FileRulePlanItem> plan) const;
    // The entries whose file changed or is gone, as they are now on disk; for forget().
    [[nodiscard]] QList<std::pair<FileKey, quint64>> stale() const;

    // The files the outcome's moves and copies wrote, as they are now (one gone since is left
    // out); any thread, right after the writes.
    [[nodiscard]] static QList<OwnWrite> readWritten(const FileRuleApplyOutcome &outcome);
    // Remembers them, newest last; a move carries on the folders its file had left before.
    void note(const QList<OwnWrite> &written);
    // Drops the entries found stale, unless written anew since. True when any went.
    bool forget(const QList<std::pair<FileKey, quint64>> &stale);

    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] const OwnWrite *find(const FileKey &key) const;

private:
    void insert(OwnWrite write);

    // By order of writing (oldest first) and by file.
    std::map<quint64, OwnWrite> m_entries;
    QHash<FileKey, quint64> m_byFile;
    quint64 m_next = 0;
};

} // namespace vellomar::filerules

/*
 * Writes down Quarantine changes before their files move and, after an interruption, works out
 * from that note and the disk what the manifest should list. The store calls write() ahead of a
 * move and clear() once the manifest is saved; at the next start read() turns the note back into
 * changes, and reconcile() applies them in order through a RecordIndex. movesNoted() and
 * sourcesLeftBehind() derive from the same changes where a move cut short may have left a file,
 * the latter expecting the records reconcile() returned. Apart from the note itself, nothing here
 * writes, moves or removes a file.
 */
#include "core/quarantine/QuarantineIntent.h"

#include "core/files/QuarantineManifest.h"
#include "platform/AtomicWrite.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"

#include <QMultiHash>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vellomar::core::QuarantineIntent {
namespace {

using nlohmann::json;

platform::Error undecodable()
{
    return platform::Error{EINVAL, QStringLiteral("The record of an unfinished Quarantine change could not be read")};
}

// The records by id and by stored path, kept current while changes are applied, so that a long
// note against a large manifest is repaired in time proportional to their sizes. Removed
// records leave a gap that records() closes, keeping the manifest's order.
class RecordIndex {
public:
    explicit RecordIndex(QList<QuarantineRecord> records) : m_records(std::move(records))
    {
        // fill() with a size also resizes the list, so m_present runs parallel to m_records from
        // here on, and append() has to extend both.
        m_present.fill(true, m_records.size());
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            m_byID.insert(m_records.at(i).id, i);
            // Keys are standardized paths, so every lookup and removal must standardize too, or it
            // misses the entry.
            m_byPath.insert(platform::standardizedPath(m_records.at(i).quarantinePath), i);
        }
    }

    // The first listed record with the id (-1 when none).
    [[nodiscard]] qsizetype find(const QUuid &id) const
    {
        // A QMultiHash does not hand out equal keys in list order, so the lowest present position
        // is searched for: an id at positions 2 and 5 gives 2, and 5 once 2 has been removed.
        qsizetype first = -1;
        for (auto it = m_byID.constFind(id); it != m_byID.cend() && it.key() == id; ++it)
            if (m_present.at(*it) && (first < 0 || *it < first))
                first = *it;
        return first;
    }
    [[nodiscard]] const QuarantineRecord &at(qsizetype i) const { return m_records.at(i); }

    // Whether a listed record with another id names the record's stored path.
    [[nodiscard]] bool namedByAnother(const QuarantineRecord &record) const
    {
        // Records that share the given record's id do not count, so an arrival never clashes with
        // its own older entry.
        const QString path = platform::standardizedPath(record.quarantinePath);
        for (auto it = m_byPath.constFind(path); it != m_byPath.cend() && it.key() == path; ++it)
            if (m_present.at(*it) && m_records.at(*it).id != record.id)
                return true;
        return false;
    }

    void replace(qsizetype i, const QuarantineRecord &record)
    {
        // The old keys are computed from the stored record, so they must go before it is
        // overwritten. Removing by key and position leaves the entries of other records with the
        // same id or path alone.
        m_byPath.remove(platform::standardizedPath(m_records.at(i).quarantinePath), i);
        m_byID.remove(m_records.at(i).id, i);
        m_records[i] = record;
        m_byID.insert(record.id, i);
        m_byPath.insert(platform::standardizedPath(record.quarantinePath), i);
    }
    void append(const QuarantineRecord &record)
    {
        // The size before the append is the new record's position, so both hash entries are made
        // first.
        m_byID.insert(record.id, m_records.size());
        m_byPath.insert(platform::standardizedPath(record.quarantinePath), m_records.size());
        m_records.append(record);
        m_present.append(true);
    }
    // Only the flag changes: the hash entries stay and lookups skip them. Erasing the record
    // instead would shift the later positions and make the hashes point at the wrong records.
    void remove(qsizetype i) { m_present[i] = false; }

    // Callable only on an rvalue, because it moves the records out and leaves the index unfit for
    // further use.
    [[nodiscard]] QList<QuarantineRecord> records() &&
    {
        QList<QuarantineRecord> listed;
        listed.reserve(m_records.size());
        for (qsizetype i = 0; i < m_records.size(); ++i)
            if (m_present.at(i))
                listed.append(std::move(m_records[i]));
        return listed;
    }

private:
    QList<QuarantineRecord> m_records;
    QList<bool> m_present;
    // Multi-hashes, since a manifest may repeat an id or a path; the values are positions in
    // m_records.
    QMultiHash<QUuid, qsizetype> m_byID;
    QMultiHash<QString, qsizetype> m_byPath;
};

// Whether the file at `path` is the one noted: its size, and its modification time as a copy to
// another drive keeps it (FAT's 2 s are the coarsest times a destination keeps; a rename keeps
// them exactly).
bool holdsArrivingFile(const QString &path, const PendingChange::ArrivingFile &arriving)
{
    constexpr qint64 kCoarsestTimes = 2'000'000'000;
    const auto there = platform::fileIdentity(path);
    if (!there || !there->isRegularFile() || there->byteSize != arriving.byteSize)
        return false;
    // The size must match exactly, but the time may differ either way by less than two seconds:
    // 1.9 s apart still matches, exactly 2 s does not.
    const qint64 apart = there->modifiedNanoseconds - arriving.modifiedNanoseconds;
    return apart > -kCoarsestTimes && apart < kCoarsestTimes;
}

} // namespace

// One malformed entry fails the whole read, so a repair never works from part of a note.
platform::Result<QList<PendingChange>> read(const QString &intentPath)
{
    auto file = platform::readJsonFile(intentPath);
    if (!file)
        return file.error();
    QList<PendingChange> changes;
    if (!file.value())
        return changes;
    if (!file.value()->is_array())
        return undecodable();
    for (const json &element : *file.value()) {
        if (!element.is_object() || !element.contains("kind") || !element["kind"].is_string()
            || !element.contains("record"))
            return undecodable();
        const std::string kind = element["kind"].get<std::string>();
        // An unknown kind has to stop here, because the conversion at the end of the loop takes
        // everything but "arrive" as a leaving.
        if (kind != "arrive" && kind != "leave")
            return undecodable();
        auto record = QuarantineManifest::decode(element["record"]);
        if (!record)
            return record.error();
        std::optional<PendingChange::ArrivingFile> arriving;
        // Either field calls for both: an entry with "byteSize" alone is an error, while one with
        // neither is an arrival whose file was not noted.
        if (element.contains("byteSize") || element.contains("modifiedNanoseconds")) {
            const auto size = element.find("byteSize");
            const auto modified = element.find("modifiedNanoseconds");
            if (size == element.end() || modified == element.end() || !size->is_number_integer()
                || !modified->is_number_integer())
                return undecodable();
            arriving = PendingChange::ArrivingFile{size->get<qint64>(), modified->get<qint64>()};
            const auto device = element.find("device");
            const auto inode = element.find("inode");
            const auto changed = element.find("changedNanoseconds");
            // These three count only together. With one or two missing, all stay zero, and
            // sourcesLeftBehind() passes the arrival over.
            if (device != element.end() && inode != element.end() && changed != element.end()) {
                if (!device->is_number_unsigned() || !inode->is_number_unsigned() || !changed->is_number_integer())
                    return undecodable();
                arriving->device = device->get<quint64>();
                arriving->inode = inode->get<quint64>();
                arriving->changedNanoseconds = changed->get<qint64>();
            }
        }
        std::optional<QString> movedFrom;
        if (const auto from = element.find("movedFrom"); from != element.end()) {
            if (!from->is_string())
                return undecodable();
            movedFrom = QString::fromStdString(from->get<std::string>());
        }
        changes.append({kind == "arrive" ? PendingChange::Kind::arrive : PendingChange::Kind::leave,
                        std::move(record).value(), arriving, movedFrom});
    }
    return changes;
}

// Fields without a value are left out rather than written as null, which read() would reject as a
// wrong type. An empty list becomes an empty array and reads back as no changes.
platform::Status write(const QList<PendingChange> &changes, const QString &intentPath)
{
    json document = json::array();
    for (const PendingChange &change : changes) {
        json element = {{"kind", change.kind == PendingChange::Kind::arrive ? "arrive" : "leave"},
                        {"record", QuarantineManifest::encode(change.record)}};
        if (change.arriving) {
            element["byteSize"] = change.arriving->byteSize;
            element["modifiedNanoseconds"] = change.arriving->modifiedNanoseconds;
            // A zero inode stands for an identity that was not noted; the device and change time
            // are then left out with it.
            if (change.arriving->inode != 0) {
                element["device"] = change.arriving->device;
                element["inode"] = change.arriving->inode;
                element["changedNanoseconds"] = change.arriving->changedNanoseconds;
            }
        }
        if (change.movedFrom)
            element["movedFrom"] = change.movedFrom->toStdString();
        document.push_back(std::move(element));
    }
    return platform::writeJsonFile(intentPath, document);
}

platform::Status clear(const QString &intentPath)
{
    if (!platform::entryExists(intentPath))
        return {};
    return platform::removeRegularFile(intentPath);
}

// Each change is judged against the list as the earlier ones left it, so the order of the note
// matters.
QList<QuarantineRecord> reconcile(QList<QuarantineRecord> records, const QList<PendingChange> &changes)
{
    RecordIndex index(std::move(records));
    for (const PendingChange &change : changes) {
        const QuarantineRecord &record = change.record;
        const qsizetype listed = index.find(record.id);
        // Only an arrival with a noted file is matched by size and time; for the others, any entry
        // at the path counts as the file.
        const bool fileThere = change.kind == PendingChange::Kind::arrive && change.arriving
            ? holdsArrivingFile(record.quarantinePath, *change.arriving)
            : platform::entryExists(record.quarantinePath);
        if (change.kind == PendingChange::Kind::arrive) {
            if (fileThere) {
                // On a clash the arrival is skipped entirely, so a listed record with its id also
                // stays as it was.
                if (index.namedByAnother(record))
                    continue;
                if (listed >= 0)
                    index.replace(listed, record);
                else
                    index.append(record);
            } else if (listed >= 0 && index.at(listed).quarantinePath == record.quarantinePath
                       && platform::entryExists(record.originalPath)) {
                // The path test protects a relocation that never began: the manifest still lists
                // the old stored path while the note names the new one, so the record stays.
                index.remove(listed);
            }
        } else if (fileThere && listed < 0) {
            // A permanent deletion saves the manifest before it removes the file; a stop between
            // the two ends here and lists the file again.
            index.append(record);
        } else if (!fileThere && listed >= 0 && index.at(listed).quarantinePath == record.quarantinePath) {
            // A restore moves the file before it saves the manifest; a stop between the two ends
            // here and drops the record.
            index.remove(listed);
        }
    }
    return std::move(index).records();
}

// The note does not say whether a move was being made or undone, so each change yields both
// directions: a file noted from /a/x to /q/x gives /a/x to /q/x, then /q/x to /a/x. The disk is
// not consulted.
QList<std::pair<QString, QString>> movesNoted(const QList<PendingChange> &changes)
{
    QList<std::pair<QString, QString>> moves;
    for (const PendingChange &change : changes) {
        const QuarantineRecord &record = change.record;
        if (change.kind == PendingChange::Kind::arrive) {
            const QString &from = change.movedFrom.value_or(record.originalPath);
            moves.append({from, record.quarantinePath});
            // An arrival undone (its move failed on the way, or a later step of its batch)
            // moves back to where it came from.
            moves.append({record.quarantinePath, from});
        } else {
            // A leaving file moves from its stored path and, as it is undone (the list could
            // not be saved), back from where it went.
            moves.append({record.quarantinePath, record.originalPath});
            moves.append({record.originalPath, record.quarantinePath});
        }
    }
    return moves;
}

QList<SourceLeftBehind> sourcesLeftBehind(const QList<QuarantineRecord> &records, const QList<PendingChange> &changes)
{
    // A swap notes its kept copy's arrival with the quarantined file's leaving, which follows
    // it: finishing the one while the other never began would leave neither at the user's.
    if (std::any_of(changes.cbegin(), changes.cend(),
                    [](const PendingChange &change) { return change.kind == PendingChange::Kind::leave; }))
        return {};
    QHash<QUuid, QString> listedAt;
    for (const QuarantineRecord &record : records)
        listedAt.insert(record.id, platform::standardizedPath(record.quarantinePath));
    QList<SourceLeftBehind> left;
    for (const PendingChange &change : changes) {
        // Without a noted inode, nothing could prove that the file at the source is still the one
        // that was copied.
        if (change.kind != PendingChange::Kind::arrive || !change.arriving || change.arriving->inode == 0)
            continue;
        const QuarantineRecord &record = change.record;
        // The arrival whose record the repaired manifest gives the file there, no other.
        const QString stored = platform::standardizedPath(record.quarantinePath);
        if (listedAt.value(record.id) != stored)
            continue;
        const QString source = change.movedFrom.value_or(record.originalPath);
        const PendingChange::ArrivingFile &noted = *change.arriving;
        const auto now = platform::fileIdentity(source);
        const auto arrived = platform::fileIdentity(stored);
        // Unlike the match for arrivals, this allows no slack in the times, since the source is
        // going to be removed. The null tests come before the values are used, and the byte
        // comparison runs only once all else agrees. Source and copy must also be two different
        // files: if both paths led to one file, removing the source would remove the only copy.
        if (!now || !now->isRegularFile() || now->device != noted.device || now->inode != noted.inode
            || now->byteSize != noted.byteSize || now->modifiedNanoseconds != noted.modifiedNanoseconds
            || now->changedNanoseconds != noted.changedNanoseconds || !arrived || !arrived->isRegularFile()
            || arrived->isSameFile(*now) || !platform::haveSameBytes(source, stored))
            continue;
        // The identity goes along so that the removal can be tied to this very version, and the
        // flag tells the store which kind of removal to request.
        left.append({source, *now, change.movedFrom.has_value()});
    }
    return left;
}

} // namespace vellomar::core::QuarantineIntent

/*
 * Remembers the files the rules moved, renamed or copied, and recognises plan items that would
 * send them round a loop. After a pass, readWritten takes the state of each written file and note
 * joins it to what was known of that file before; withoutHeld then filters later plans. Records
 * sit in m_entries under a rising number, and m_byFile leads from a file's device and inode to
 * that number, so the two must change together. stale and forget work as a pair, the first reading
 * the disk and the second changing the memory.
 */
#include "filerules/OwnWrites.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "platform/Preferences.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace vellomar::filerules {
namespace {

// Every field: a file whose change time moved (a rename over it, new permissions) is not the
// file the rules left.
bool sameState(const platform::FileIdentity &a, const platform::FileIdentity &b)
{
    return a.isUnchanged(b) && a.changedNanoseconds == b.changedNanoseconds;
}

bool isMoveFamily(FileRuleActionKind kind)
{
    return kind == FileRuleActionKind::moveToFolder || kind == FileRuleActionKind::sortIntoYearMonth
        || kind == FileRuleActionKind::sortIntoPattern || kind == FileRuleActionKind::rename;
}

// For "/a.txt" this gives an empty text, which FileKey::ofFolder takes as the root folder.
QString folderOf(const QString &path) { return path.left(path.lastIndexOf(QLatin1Char('/'))); }

// A file moved round many folders keeps the most recent ones it left.
constexpr qsizetype kMaxFoldersLeft = 32;

nlohmann::json keyJson(const FileKey &key) { return nlohmann::json::array({key.device, key.inode}); }

FileKey keyFrom(const nlohmann::json &json) { return {json.at(0).get<uint64_t>(), json.at(1).get<uint64_t>()}; }

} // namespace

// stat follows links, so different paths to one folder give the same key, and the key still fits
// after the folder is renamed. Something that is not a folder gives none.
std::optional<FileKey> FileKey::ofFolder(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path.isEmpty() ? QStringLiteral("/") : path).constData(), &info) != 0
        || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FileKey{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

QString OwnWrites::filePath() { return platform::supportDirectory() + QLatin1Char('/') + kFileName; }

OwnWrites OwnWrites::load(bool *formerKeyStored)
{
    OwnWrites writes;
    const platform::MovedPreference read = platform::readMovedPreference(
        filePath(), kFormerPreferenceKey, nlohmann::json::value_t::array);
    if (formerKeyStored)
        *formerKeyStored = read.formerKeyStored;
    const nlohmann::json &stored = read.value;
    if (!stored.is_array())
        return writes;
    for (const nlohmann::json &entry : stored) {
        try {
            OwnWrite write;
            write.path = QString::fromStdString(entry.at("path").get<std::string>());
            write.identity = platform::identityFromFields(entry);
            write.ruleID = QUuid::fromString(QString::fromStdString(entry.at("ruleID").get<std::string>()));
            write.byCopy = entry.at("copy").get<bool>();
            for (const nlohmann::json &folder : entry.at("left"))
                write.foldersLeft.append(keyFrom(folder));
            // Inserting comes last, so an entry that throws halfway is not kept in part.
            if (!write.path.isEmpty())
                writes.insert(std::move(write));
        } catch (const nlohmann::json::exception &) {
            // A damaged entry only loses its own hold.
        }
    }
    return writes;
}

platform::Status OwnWrites::store(const nlohmann::json &entries)
{
    return platform::writeJsonFile(filePath(), entries); // file-effect: the rules' own memory of their writes
}

nlohmann::json OwnWrites::toJson() const
{
    nlohmann::json entries = nlohmann::json::array();
    for (const auto &[order, write] : m_entries) {
        nlohmann::json left = nlohmann::json::array();
        for (const FileKey &folder : write.foldersLeft)
            left.push_back(keyJson(folder));
        nlohmann::json entry = platform::identityFields(write.identity);
        entry.update({{"path", write.path.toStdString()},
                      {"ruleID", write.ruleID.toString(QUuid::WithoutBraces).toUpper().toStdString()},
                      {"copy", write.byCopy},
                      {"left", std::move(left)}});
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The pointer leads into m_entries: do not use it once that entry is erased.
const OwnWrite *OwnWrites::find(const FileKey &key) const
{
    const auto order = m_byFile.constFind(key);
    if (order == m_byFile.cend())
        return nullptr;
    const auto found = m_entries.find(*order);
    return found == m_entries.end() ? nullptr : &found->second;
}

// Holds an unchanged written file in two cases: the rule that wrote it plans it again, whatever
// the action, or another rule would send it back to a folder it left. Example: after a move from
// In to Out, another rule's move from Out to In is held, while its move to Archive is not.
bool OwnWrites::holds(const FileRulePlanItem &item) const
{
    // Without an identity from planning time the file cannot be matched to a record, so the item
    // is let through.
    if (!item.seen || !item.seen->known())
        return false;
    const OwnWrite *written = find(FileKey::of(*item.seen));
    if (!written || !sameState(*item.seen, written->identity))
        return false;
    if (!written->ruleID.isNull() && item.ruleID == written->ruleID)
        return true;
    const FileRuleActionKind kind = item.action.kind;
    const bool move = isMoveFamily(kind);
    // A file the rules moved may still be copied by another rule, even to a folder it left; a file
    // they copied is held from being copied back as well as moved back.
    if (!move && !(written->byCopy && kind == FileRuleActionKind::copyToFolder))
        return false;
    if (!item.destinationPath || written->foldersLeft.isEmpty())
        return false;
    // A destination folder that does not exist yet has no key, so the item is not held.
    const auto folder = FileKey::ofFolder(folderOf(*item.destinationPath));
    return folder && written->foldersLeft.contains(*folder);
}

QList<FileRulePlanItem> OwnWrites::withoutHeld(QList<FileRulePlanItem> plan) const
{
    if (!m_entries.empty())
        plan.removeIf([this](const FileRulePlanItem &item) { return holds(item); });
    return plan;
}

QList<std::pair<FileKey, quint64>> OwnWrites::stale() const
{
    QList<std::pair<FileKey, quint64>> found;
    for (const auto &[order, write] : m_entries) {
        const auto now = platform::fileIdentity(write.path);
        // The number goes along with the key, so that forget can tell this record from a newer one
        // for the same file.
        if (!now || !sameState(*now, write.identity))
            found.append({FileKey::of(write.identity), order});
    }
    return found;
}

QList<OwnWrite> OwnWrites::readWritten(const FileRuleApplyOutcome &outcome)
{
    QList<OwnWrite> written;
    for (const QList<FileRulePlanItem> *list : {&outcome.moved, &outcome.copied})
        for (const FileRulePlanItem &item : *list) {
            if (!item.destinationPath)
                continue;
            const auto identity = platform::fileIdentity(*item.destinationPath);
            if (!identity)
                continue;
            OwnWrite write{*item.destinationPath, *identity, item.ruleID, list == &outcome.copied, {}, {}};
            // The key the file had when planned. A move to another volume gives the file a new
            // inode, and this is then the only link to its earlier record.
            if (item.seen && item.seen->known())
                write.source = FileKey::of(*item.seen);
            // The folder the file came from (a move) or whose file it copies; a rename stays
            // in its own folder and leaves none.
            const QString from = folderOf(item.path);
            // Comparing the texts first spares reading the folders for a plain rename; comparing
            // the keys then catches one folder reached by two different paths.
            if (from != folderOf(*item.destinationPath))
                if (const auto folder = FileKey::ofFolder(from); folder && folder != FileKey::ofFolder(folderOf(write.path)))
                    write.foldersLeft.append(*folder);
            written.append(std::move(write));
        }
    return written;
}

void OwnWrites::note(const QList<OwnWrite> &written)
{
    for (OwnWrite write : written) {
        // A moved file inherits the folders of its earlier record: moved from A to B and then from
        // B to C, it has left both B and A, so a way back to either is held. A copy inherits
        // nothing, since its source stays where it is and keeps its own record.
        if (!write.byCopy && write.source)
            if (const OwnWrite *before = find(*write.source)) {
                for (const FileKey &folder : before->foldersLeft)
                    if (!write.foldersLeft.contains(folder))
                        write.foldersLeft.append(folder);
                if (write.foldersLeft.size() > kMaxFoldersLeft)
                    write.foldersLeft.remove(0, write.foldersLeft.size() - kMaxFoldersLeft);
                // Only now, because `before` points into this entry. Removing the source key also
                // keeps a file whose key changed from having two records.
                m_entries.erase(m_byFile.take(*write.source));
            }
        insert(std::move(write));
    }
}

bool OwnWrites::forget(const QList<std::pair<FileKey, quint64>> &stale)
{
    bool dropped = false;
    for (const auto &[key, order] : stale) {
        // Another number means the file was written and noted again since stale() looked; that
        // newer record stays.
        const auto found = m_byFile.constFind(key);
        if (found == m_byFile.cend() || *found != order)
            continue;
        m_entries.erase(order);
        m_byFile.erase(found);
        dropped = true;
    }
    return dropped;
}

void OwnWrites::insert(OwnWrite write)
{
    const FileKey key = FileKey::of(write.identity);
    // The file's older record goes before the limit is checked, so noting a known file again at
    // the limit pushes out no other.
    if (const auto older = m_byFile.constFind(key); older != m_byFile.cend())
        m_entries.erase(*older);
    while (qsizetype(m_entries.size()) >= kLimit) {
        // The key is read from the entry itself, so it has to leave m_byFile before the entry is
        // erased.
        m_byFile.remove(FileKey::of(m_entries.begin()->second.identity));
        m_entries.erase(m_entries.begin());
    }
    const quint64 order = m_next++;
    m_byFile.insert(key, order);
    m_entries.emplace(order, std::move(write));
}

} // namespace vellomar::filerules

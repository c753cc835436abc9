/*
 * Chooses which items of a matched plan a pass may apply, and keeps what that choice needs between
 * passes. One mutex guards the restored files, the identities seen by the last automatic pass and
 * the rules' own writes. The identities a pass needs can be read beforehand by readIdentities,
 * without the lock, and handed to itemsToApply; what the pass wrote then comes back through
 * noteWritten. Planning sees the own writes only through the shared constant copy from writes(),
 * so it needs no lock while it works.
 */
#include "filerules/HeldBackFiles.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "platform/Preferences.h"

#include <QMutexLocker>

#include <algorithm>

namespace vellomar::filerules {
namespace {

// Every field: a file whose change time moved (a rename over it, new permissions) is not
// the settled file we saw.
bool sameState(const platform::FileIdentity &a, const platform::FileIdentity &b)
{
    return a.isUnchanged(b) && a.changedNanoseconds == b.changedNanoseconds;
}

// The identity read beforehand for `path`, or read now when it was not.
std::optional<platform::FileIdentity> identityAt(const QString &path, const HeldBackFiles::IdentitySnapshot &identities)
{
    // An entry without an identity also counts as known: the file was gone when the snapshot was
    // taken, and it is not read again. Only a path absent from the snapshot costs a read here.
    const auto known = identities.constFind(path);
    return known != identities.cend() ? *known : platform::fileIdentity(path);
}

// Whether the entry for `path` still describes the file there; drops it when not.
template<typename Entry, typename IdentityOf>
bool holds(QHash<QString, Entry> &entries, const QString &path, IdentityOf identityOf, bool &dropped,
           const HeldBackFiles::IdentitySnapshot &identities)
{
    const auto found = entries.find(path);
    if (found == entries.end())
        return false;
    const auto now = identityAt(path, identities);
    if (now && sameState(*now, identityOf(*found)))
        return true;
    // A missing file and a changed one both end here. `dropped` is set but not cleared, so one
    // flag can gather many calls and the caller saves once.
    entries.erase(found);
    dropped = true;
    return false;
}

} // namespace

QString HeldBackFiles::restoredFilePath() { return platform::supportDirectory() + QLatin1Char('/') + kRestoredFileName; }

HeldBackFiles::HeldBackFiles() : m_writes(OwnWrites::load(&m_formerKeysStored)), m_storer(&OwnWrites::store)
{
    const platform::MovedPreference read = platform::readMovedPreference(
        restoredFilePath(), kFormerRestoredKey, nlohmann::json::value_t::array);
    m_formerKeysStored = m_formerKeysStored || read.formerKeyStored;
    const nlohmann::json &stored = read.value;
    if (!stored.is_array())
        return;
    // Entries are numbered again in array order. writeRestored puts the oldest first, so their
    // relative age survives a restart though the numbers are not stored.
    for (const nlohmann::json &entry : stored) {
        try {
            const QString path = QString::fromStdString(entry.at("path").get<std::string>());
            const QUuid rule = QUuid::fromString(QString::fromStdString(entry.at("ruleID").get<std::string>()));
            const platform::FileIdentity identity = platform::identityFromFields(entry);
            // Text that is no UUID gives a null id without throwing, so it has to be caught here.
            if (!path.isEmpty() && !rule.isNull())
                rememberRestored(path, rule, identity);
        } catch (const nlohmann::json::exception &) {
            // A damaged entry only loses its own hold.
        }
    }
    // The helpers expect the lock to be held; the constructor goes without it because no other
    // thread can reach the object yet.
    boundRestored();
}

HeldBackFiles::IdentitySnapshot HeldBackFiles::readIdentities(const QList<FileRulePlanItem> &plan,
                                                              const QStringList &restoredPaths)
{
    IdentitySnapshot identities;
    identities.reserve(plan.size() + restoredPaths.size());
    for (const QString &path : restoredPaths)
        identities.insert(path, platform::fileIdentity(path));
    // Several rules may plan the same file, and a restored file may be planned too: each path is
    // read once, so they are all judged by one identity.
    for (const FileRulePlanItem &item : plan)
        if (!identities.contains(item.path))
            identities.insert(item.path, platform::fileIdentity(item.path));
    return identities;
}

// Drops outdated restored entries, filters the plan, then renews the last-seen identities.
// Example: a download showing 10 bytes, then 20, then 20 unchanged at three automatic passes is
// held at the first two and let through at the third. A manual pass skips the settling test and
// leaves m_lastSeen alone.
QList<FileRulePlanItem> HeldBackFiles::itemsToApply(const QList<FileRulePlanItem> &plan, bool automatic,
                                                    const IdentitySnapshot &identities)
{
    QMutexLocker lock(&m_mutex);
    QHash<QString, platform::FileIdentity> seenNow;
    QList<FileRulePlanItem> ready;
    bool restoredDropped = false;
    // Restored files are few: each is checked at every pass, so one deleted or changed since
    // is forgotten even when no rule matches it any more.
    for (auto it = m_restored.begin(); it != m_restored.end();) {
        const auto now = identityAt(it.key(), identities);
        if (now && sameState(*now, it->identity)) {
            ++it;
            continue;
        }
        it = m_restored.erase(it);
        restoredDropped = true;
    }
    for (const FileRulePlanItem &item : plan) {
        // The hold counts only for the rule the file was restored from; another rule's item for
        // the same path goes on to the settling test.
        if (holds(m_restored, item.path, [](const Restored &entry) { return entry.identity; }, restoredDropped,
                  identities)
            && m_restored.value(item.path).ruleID == item.ruleID)
            continue;
        if (automatic) {
            // The first identity found for a path serves all its items in this pass, so a file
            // changing meanwhile cannot be settled for one rule and unsettled for another.
            const auto identity = seenNow.contains(item.path) ? std::optional(seenNow.value(item.path))
                                                              : identityAt(item.path, identities);
            if (!identity)
                continue;
            // Recorded before the comparison, so that an item held back now has something to be
            // compared with at the next pass.
            seenNow.insert(item.path, *identity);
            const auto before = m_lastSeen.constFind(item.path);
            if (before == m_lastSeen.cend() || !sameState(*before, *identity))
                continue;
        }
        ready.append(item);
    }
    // Replaced, not merged: a file that drops out of the plan is forgotten and has to settle again
    // when it returns, and the map does not grow with old paths.
    if (automatic)
        m_lastSeen = seenNow;
    if (restoredDropped)
        storeRestored();
    return ready;
}

void HeldBackFiles::noteWritten(const WrittenFiles &written)
{
    if (written.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_writes.note(written);
    const auto changed = shareWrites();
    lock.unlock();
    store(changed);
}

std::shared_ptr<const OwnWrites> HeldBackFiles::writes()
{
    QMutexLocker lock(&m_mutex);
    // Until a write is noted or forgotten there is no shared copy, so the first call makes one;
    // later calls hand out the same object.
    return m_writesShared ? m_writesShared : shareWrites();
}

void HeldBackFiles::forgetStaleWrites(const QList<std::pair<FileKey, quint64>> &stale)
{
    QMutexLocker lock(&m_mutex);
    if (!m_writes.forget(stale))
        return;
    const auto changed = shareWrites();
    lock.unlock();
    store(changed);
}

std::shared_ptr<const OwnWrites> HeldBackFiles::shareWrites()
{
    // A new object each time, with the old one left untouched: a plan still holding the earlier
    // pointer keeps a consistent set.
    m_writesShared = std::make_shared<const OwnWrites>(m_writes);
    return m_writesShared;
}

void HeldBackFiles::store(const std::shared_ptr<const OwnWrites> &writes) const
{
    if (m_storer)
        m_storer(writes->toJson());
}

void HeldBackFiles::noteRestored(const QString &path, const QUuid &ruleID)
{
    // Read before locking, since it goes to the disk. With the file gone or no rule named there is
    // nothing to hold.
    const auto identity = platform::fileIdentity(path);
    if (!identity || ruleID.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    rememberRestored(path, ruleID, *identity);
    boundRestored();
    storeRestored();
}

void HeldBackFiles::rememberRestored(const QString &path, const QUuid &ruleID, const platform::FileIdentity &identity)
{
    // Restoring the same path again replaces its rule and identity and makes it the newest, so a
    // path is held for one rule at a time.
    m_restored.insert(path, {ruleID, identity, m_nextRestoredOrder++});
}

void HeldBackFiles::boundRestored()
{
    if (m_restored.size() <= kRestoredLimit)
        return;
    // One look over them all, however many are beyond the bound (an earlier version kept any
    // number): the newest kRestoredLimit stay.
    QList<quint64> orders;
    orders.reserve(m_restored.size());
    for (const Restored &entry : std::as_const(m_restored))
        orders.append(entry.order);
    // With a limit of 3 and the orders 4, 9, 5, 7, 8, this points at index 2; nth_element puts 7
    // there, and the entries numbered 4 and 5 go. The numbers are unique, so exactly the limit
    // remains. The early return above keeps the iterator in range.
    const auto oldestKept = orders.end() - kRestoredLimit;
    std::nth_element(orders.begin(), oldestKept, orders.end());
    const quint64 keptFrom = *oldestKept;
    m_restored.removeIf([keptFrom](const auto &entry) { return entry.value().order < keptFrom; });
}

QStringList HeldBackFiles::restoredPaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_restored.keys();
}

bool HeldBackFiles::isRestoredFor(const QString &path, const QUuid &ruleID) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_restored.constFind(path);
    return found != m_restored.cend() && found->ruleID == ruleID;
}

platform::Status HeldBackFiles::moveOutOfPreferences()
{
    QMutexLocker lock(&m_mutex);
    // The own writes are copied out as JSON so that their file can be written after unlocking; the
    // restored files are written under the lock because writeRestored walks m_restored.
    const nlohmann::json writes = m_writes.toJson();
    const platform::Status restoredWritten = writeRestored();
    lock.unlock();
    // A memory whose file could not be written keeps its preference, so nothing is lost; the
    // next start tries again.
    platform::Status first = restoredWritten;
    if (restoredWritten.ok())
        first = platform::Preference<nlohmann::json>(kFormerRestoredKey, nullptr).erase();
    // Called directly and not through the storer, which returns no status: the preference may go
    // only once the file is known to be written. This runs even if the restored files failed, as
    // the two memories are independent.
    if (const platform::Status written = OwnWrites::store(writes); written.ok()) {
        if (const platform::Status erased = platform::Preference<nlohmann::json>(OwnWrites::kFormerPreferenceKey, nullptr).erase();
            !erased.ok() && first.ok())
            first = erased;
    } else if (first.ok()) {
        first = written;
    }
    return first;
}

// itemsToApply and noteRestored call this with the mutex held, and it is not recursive: the
// callback must not call a method of this object that locks.
void HeldBackFiles::storeRestored() const
{
    if (const platform::Status saved = writeRestored(); !saved.ok() && m_writeFailed)
        m_writeFailed(saved.error());
}

platform::Status HeldBackFiles::writeRestored() const
{
    // Sorts iterators instead of copying entries; they stay valid because the caller's lock keeps
    // the map from changing.
    QList<QHash<QString, Restored>::const_iterator> oldestFirst;
    oldestFirst.reserve(m_restored.size());
    for (auto it = m_restored.cbegin(); it != m_restored.cend(); ++it)
        oldestFirst.append(it);
    std::sort(oldestFirst.begin(), oldestFirst.end(), [](const auto &a, const auto &b) { return a->order < b->order; });
    nlohmann::json entries = nlohmann::json::array();
    for (const auto &it : std::as_const(oldestFirst)) {
        nlohmann::json entry = platform::identityFields(it->identity);
        entry["path"] = it.key().toStdString();
        entry["ruleID"] = it->ruleID.toString(QUuid::WithoutBraces).toUpper().toStdString();
        entries.push_back(std::move(entry));
    }
    return platform::writeJsonFile(restoredFilePath(), entries); // file-effect: the rules' memory of restored files
}

} // namespace vellomar::filerules

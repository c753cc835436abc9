#include "state/RestoredCopies.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

namespace vellomar::app {
namespace {

std::optional<RestoredCopies::Entry> entryFrom(const nlohmann::json &entry)
{
    try {
        RestoredCopies::Entry read{platform::identityFromFields(entry), {}};
        if (const auto path = entry.find("path"); path != entry.end())
            read.putBackAt = QString::fromStdString(path->get<std::string>());
        return read;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Whether the file put back for `record` is the one it held: the same size, and, where the
// move back was a rename on the store's drive, the same inode (unless the drive numbers its
// files anew as it reads them). A file put in its place since is not taken for it.
bool isTheRestoredFile(const platform::FileIdentity &found, const core::QuarantineRecord &record, const QString &putBackAt)
{
    if (!found.isRegularFile() || found.byteSize != record.byteSize)
        return false;
    return !record.storedDevice || !record.storedInode || found.device != *record.storedDevice
        || found.inode == *record.storedInode || !platform::keepsInodeNumbers(putBackAt);
}

// Whether `item`, listed at the path a restored file was put back at, is that file unchanged:
// its inode (on any device), size and modification time.
bool isPutBackUnchanged(const platform::FileIdentity &noted, const core::MediaItem &item)
{
    const platform::FileIdentity &listed = item.identity;
    if (listed.byteSize != noted.byteSize || listed.modifiedNanoseconds != noted.modifiedNanoseconds)
        return false;
    return listed.inode == noted.inode || !platform::keepsInodeNumbers(item.path);
}

} // namespace

RestoredCopies::RestoredCopies(QString path)
    : m_path(path.isEmpty() ? platform::supportDirectory() + QLatin1Char('/') + kFileName : std::move(path))
{
    m_worker.setMaxThreadCount(1);
    m_lastLook = QtConcurrent::run(&m_worker, [this] { load(); });
}

RestoredCopies::~RestoredCopies() { m_worker.waitForDone(); }

void RestoredCopies::noteRestored(const core::QuarantineRecord &record, const QString &putBackAt)
{
    m_lastLook = QtConcurrent::run(&m_worker, [this, record, putBackAt] {
        const auto found = platform::fileIdentity(putBackAt);
        if (!found || !isTheRestoredFile(*found, record, putBackAt))
            return;
        remember({*found, platform::standardizedPath(putBackAt)});
        scheduleWrite();
    });
}

QList<core::MediaItem> RestoredCopies::withoutRestored(QList<core::MediaItem> items) const
{
    // Done long before a scan ends; the wait is only for a clean-up that races them.
    QFuture<void>(m_lastLook).waitForFinished();
    const QMutexLocker lock(&m_mutex);
    if (m_byFile.isEmpty())
        return items;
    items.removeIf([this](const core::MediaItem &item) {
        if (!item.identity.known())
            return false;
        const auto found = m_byFile.constFind({item.identity.device, item.identity.inode});
        if (found != m_byFile.cend() && found->isUnchanged(item.identity))
            return true;
        if (m_byPath.isEmpty())
            return false;
        const auto putBack = m_byPath.constFind(platform::standardizedPath(item.path));
        return putBack != m_byPath.cend() && isPutBackUnchanged(*putBack, item);
    });
    return items;
}

QFuture<void> RestoredCopies::settled()
{
    return QtConcurrent::run(&m_worker, [] {});
}

void RestoredCopies::load()
{
    const auto file = platform::readJsonFile(m_path, nlohmann::json::value_t::array);
    if (!file.ok()) {
        qWarning().noquote() << "Could not read the list of restored files, so the next clean-up may take them again:"
                             << file.error().message;
        return;
    }
    if (!file.value())
        return;
    for (const nlohmann::json &entry : *file.value())
        if (const auto identity = entryFrom(entry))
            remember(*identity);
}

void RestoredCopies::remember(const Entry &entry)
{
    const QMutexLocker lock(&m_mutex);
    const auto keyOf = [](const Entry &e) { return Key{e.identity.device, e.identity.inode}; };
    const auto unindex = [&](const Entry &e) {
        m_byFile.remove(keyOf(e));
        if (!e.putBackAt.isEmpty())
            m_byPath.remove(e.putBackAt);
    };
    // The same file noted again, or another one put back at the same path: the newest counts.
    const bool pathKnown = !entry.putBackAt.isEmpty() && m_byPath.contains(entry.putBackAt);
    if (m_byFile.contains(keyOf(entry)) || pathKnown)
        m_entries.removeIf([&](const Entry &old) {
            if (!old.identity.isSameFile(entry.identity) && (old.putBackAt.isEmpty() || old.putBackAt != entry.putBackAt))
                return false;
            unindex(old);
            return true;
        });
    while (m_entries.size() >= kLimit) {
        unindex(m_entries.first());
        m_entries.removeFirst();
    }
    m_entries.append(entry);
    m_byFile.insert(keyOf(entry), entry.identity);
    if (!entry.putBackAt.isEmpty())
        m_byPath.insert(entry.putBackAt, entry.identity);
}

void RestoredCopies::scheduleWrite()
{
    // A bulk restore notes thousands of files: the ones noted meanwhile go in one write.
    if (!m_writeQueued.exchange(true))
        (void)QtConcurrent::run(&m_worker, [this] { write(); });
}

void RestoredCopies::write()
{
    m_writeQueued = false;
    nlohmann::json entries = nlohmann::json::array();
    {
        const QMutexLocker lock(&m_mutex);
        for (const Entry &entry : m_entries) {
            nlohmann::json fields = platform::identityFields(entry.identity);
            if (!entry.putBackAt.isEmpty())
                fields["path"] = entry.putBackAt.toStdString();
            entries.push_back(std::move(fields));
        }
    }
    // file-effect: Vellomar's own list of the files the user restored
    if (const platform::Status written = platform::writeJsonFile(m_path, entries); !written.ok())
        qWarning().noquote() << "Could not save the list of restored files:" << written.error().message;
}

} // namespace vellomar::app

#include "state/RestoredCopies.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "platform/JsonFile.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

namespace vellomar::app {
namespace {

std::optional<platform::FileIdentity> entryFrom(const nlohmann::json &entry)
{
    try {
        return platform::identityFromFields(entry);
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

// Whether the file put back for `record` is the one it held: the same size, and, where the
// move back was a rename on the store's drive, the same inode. A file put in its place since
// is not taken for it.
bool isTheRestoredFile(const platform::FileIdentity &found, const core::QuarantineRecord &record)
{
    if (!found.isRegularFile() || found.byteSize != record.byteSize)
        return false;
    return !record.storedDevice || !record.storedInode || found.device != *record.storedDevice
        || found.inode == *record.storedInode;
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
        if (!found || !isTheRestoredFile(*found, record))
            return;
        remember(*found);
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
        const auto found = m_byFile.constFind({item.identity.device, item.identity.inode});
        return item.identity.known() && found != m_byFile.cend() && found->isUnchanged(item.identity);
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

void RestoredCopies::remember(const platform::FileIdentity &identity)
{
    const QMutexLocker lock(&m_mutex);
    const Key key{identity.device, identity.inode};
    if (m_byFile.contains(key))
        m_entries.removeIf([&identity](const platform::FileIdentity &entry) { return entry.isSameFile(identity); });
    while (m_entries.size() >= kLimit) {
        m_byFile.remove({m_entries.first().device, m_entries.first().inode});
        m_entries.removeFirst();
    }
    m_entries.append(identity);
    m_byFile.insert(key, identity);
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
        for (const platform::FileIdentity &identity : m_entries)
            entries.push_back(platform::identityFields(identity));
    }
    // file-effect: Vellomar's own list of the files the user restored
    if (const platform::Status written = platform::writeJsonFile(m_path, entries); !written.ok())
        qWarning().noquote() << "Could not save the list of restored files:" << written.error().message;
}

} // namespace vellomar::app

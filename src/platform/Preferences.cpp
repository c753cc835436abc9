#include "platform/Preferences.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

// As QSettings names the file (fileName()), so pending writes are found by either.
QString storePath(const QString &baseName)
{
    return QFileInfo(configDirectory() + QStringLiteral("/Vellomar/") + baseName + QStringLiteral(".conf")).absoluteFilePath();
}

QString storePath(PreferenceStore store)
{
    const auto suite = store == PreferenceStore::app ? testSuiteName() : std::nullopt;
    return storePath(suite ? *suite : QStringLiteral("Vellomar"));
}

// Held while a store is opened and while a write is made and synced. Qt keeps every store's
// values in one object per file and holds that object's own lock through a whole sync, so any
// QSettings made on the file waits for a write under way; this lock is that wait where the
// fault seam can be seen too (a sync the seam slows holds every opening up as a slow disk does).
QRecursiveMutex s_storeLock;

std::unique_ptr<QSettings> openStoreAt(const QString &path)
{
    QMutexLocker lock(&s_storeLock);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// The writes asked of storePreferenceSoon and not made yet, by store file. While a store has
// any, its reads are answered here and the store is not opened, so the window never waits for
// the worker's sync: from the write asked for, else from the store as read when the first of
// them was asked (nothing was being written then).
struct PendingWrite {
    quint64 order = 0;
    std::optional<QVariant> value;
};
struct PendingStore {
    QHash<QString, PendingWrite> writes;
    QHash<QString, QVariant> before;
    int queued = 0;
};
// Set on the preferences' worker while it writes.
thread_local bool t_onPreferenceWorker = false;

QMutex s_pendingLock;
QHash<QString, PendingStore> s_pending;
quint64 s_nextOrder = 0;

// Some(value or none) when the store at `path` has writes pending: then `key` is answered here.
std::optional<std::optional<QVariant>> pendingValue(const QString &path, const QString &key)
{
    QMutexLocker lock(&s_pendingLock);
    const auto store = s_pending.constFind(path);
    if (store == s_pending.cend())
        return std::nullopt;
    if (const auto written = store->writes.constFind(key); written != store->writes.cend())
        return written->value;
    if (const auto read = store->before.constFind(key); read != store->before.cend())
        return std::optional<QVariant>(*read);
    return std::optional<QVariant>();
}

// The preferences' own worker: one thread, writes in the order asked. Its end at the close of
// the process waits for what is still queued.
class PreferenceWorker final : public QThreadPool {
public:
    PreferenceWorker()
    {
        setMaxThreadCount(1);
        // Every write opens its store through Qt's cache of store files, which Qt makes at the
        // first opening and destroys with the other statics, last made first gone. Made here,
        // before this worker is complete, the cache outlives the wait for the last write, also
        // when waiting for the writes is the first thing the process asks of the preferences.
        (void)openStoreAt(storePath(PreferenceStore::app));
    }
    ~PreferenceWorker() override { waitForDone(); }
};
Q_GLOBAL_STATIC(PreferenceWorker, s_preferenceWorker)

Error unwritten(int code, const QString &path)
{
    return Error::fromErrno(code, QStringLiteral("Could not write “%1”").arg(QFileInfo(path).fileName()));
}

// QSettings says only that its write failed; the folder it writes in tells why, as far as
// anything can.
int whyNotWritten(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    struct statvfs disk {};
    if (::statvfs(folder.constData(), &disk) != 0)
        return errno;
    if (disk.f_flag & ST_RDONLY)
        return EROFS;
    if (disk.f_bavail == 0 || disk.f_favail == 0)
        return ENOSPC;
    if (::access(folder.constData(), W_OK) != 0)
        return errno;
    return EIO;
}

// QSettings reports no error when the last bytes of its file could not be written (a file that
// ran out of room while its buffer was flushed): Qt's save file commits what fitted. Every line
// of the file ends in a line feed, so a cut shows as a missing one, or as the key not there
// (keys are plain: letters, digits, ".", "_", "-", which the file keeps as they are).
bool reachedDisk(const QString &path, const QString &key, bool stored)
{
    QFile file(path);
    if (!file.exists())
        return !stored;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return false;
    return bytes.contains(QByteArray('\n' + key.toUtf8() + '=')) == stored;
}

} // namespace

std::unique_ptr<QSettings> openAppUserDefaults()
{
    return openStoreAt(storePath(PreferenceStore::app));
}

std::unique_ptr<QSettings> openStandardUserDefaults()
{
    return openStoreAt(storePath(PreferenceStore::standard));
}

std::unique_ptr<QSettings> openPreferenceStore(PreferenceStore store)
{
    return store == PreferenceStore::standard ? openStandardUserDefaults() : openAppUserDefaults();
}

namespace {

Status storeAt(const QString &path, const QString &key, const std::optional<QVariant> &value)
{
    QMutexLocker lock(&s_storeLock);
    const std::unique_ptr<QSettings> settings = openStoreAt(path);
    // Both asked before anything changes: a value set and not synced would still be written
    // by the next write of any key.
    if (const int fault = injectedFailure(FileOperation::Write, path))
        return unwritten(fault, path);
    if (const int fault = injectedFailure(FileOperation::Sync, path))
        return unwritten(fault, path);
    if (value)
        settings->setValue(key, *value);
    else
        settings->remove(key);
    settings->sync();
    if (settings->status() != QSettings::NoError || !reachedDisk(path, key, value.has_value()))
        return unwritten(whyNotWritten(path), path);
    return {};
}

} // namespace

Status storePreference(PreferenceStore store, const QString &key, const std::optional<QVariant> &value)
{
    // A key written both ways keeps the order asked: what is queued goes first.
    if (!t_onPreferenceWorker)
        finishPreferenceWrites();
    return storeAt(storePath(store), key, value);
}

void storePreferenceSoon(PreferenceStore store, const QString &key, const std::optional<QVariant> &value,
                         QObject *context, std::function<void(const Error &)> failed)
{
    const QString path = storePath(store);
    quint64 order = 0;
    {
        QMutexLocker lock(&s_pendingLock);
        PendingStore &pending = s_pending[path];
        if (pending.queued++ == 0) {
            // Nothing is being written to the store now, so reading it waits for no sync.
            const std::unique_ptr<QSettings> settings = openStoreAt(path);
            for (const QString &stored : settings->allKeys())
                pending.before.insert(stored, settings->value(stored));
        }
        order = ++s_nextOrder;
        pending.writes.insert(key, {order, value});
    }
    QPointer<QObject> guard(context);
    const bool toldBack = context != nullptr;
    s_preferenceWorker()->start([path, key, value, order, guard, toldBack, failed = std::move(failed)] {
        t_onPreferenceWorker = true;
        const Status stored = storeAt(path, key, value);
        t_onPreferenceWorker = false;
        {
            QMutexLocker lock(&s_pendingLock);
            PendingStore &pending = s_pending[path];
            if (const auto written = pending.writes.constFind(key);
                written != pending.writes.cend() && written->order == order)
                pending.writes.erase(written);
            // The store now holds what was written: a read while later writes are still queued
            // is answered from here, so it must not go back to the value read before.
            if (stored.ok()) {
                if (value)
                    pending.before.insert(key, *value);
                else
                    pending.before.remove(key);
            }
            if (--pending.queued == 0)
                s_pending.remove(path);
        }
        if (stored.ok() || !failed)
            return;
        if (!toldBack)
            failed(stored.error());
        else if (guard)
            QMetaObject::invokeMethod(
                guard.data(), [guard, failed, error = stored.error()] { if (guard) failed(error); }, Qt::QueuedConnection);
    });
}

void finishPreferenceWrites()
{
    s_preferenceWorker()->waitForDone();
}

std::function<void(const Error &)> firstFailureOnly(std::function<void(const Error &)> failed)
{
    if (!failed)
        return {};
    return [told = std::make_shared<std::atomic_bool>(false), failed = std::move(failed)](const Error &error) {
        if (!told->exchange(true))
            failed(error);
    };
}

QVariant readPreference(const QSettings &settings, const QString &key)
{
    if (const auto pending = pendingValue(settings.fileName(), key))
        return pending->value_or(QVariant());
    return settings.value(key);
}

bool isPreferenceStored(const QSettings &settings, const QString &key)
{
    if (const auto pending = pendingValue(settings.fileName(), key))
        return pending->has_value();
    return settings.contains(key);
}

QVariant readPreference(PreferenceStore store, const QString &key)
{
    const QString path = storePath(store);
    if (const auto pending = pendingValue(path, key))
        return pending->value_or(QVariant());
    return openStoreAt(path)->value(key);
}

bool isPreferenceStored(PreferenceStore store, const QString &key)
{
    const QString path = storePath(store);
    if (const auto pending = pendingValue(path, key))
        return pending->has_value();
    return openStoreAt(path)->contains(key);
}

namespace {

// The bytes of the store's file as the disk holds them; none when there is no file.
Result<std::optional<QByteArray>> storeFileBytes(const QString &path)
{
    // Not while a write is made: a reader waits for it, as an opening does.
    QMutexLocker lock(&s_storeLock);
    if (const int fault = injectedFailure(FileOperation::Read, path))
        return Error::fromErrno(fault, QStringLiteral("Could not read “%1”").arg(QFileInfo(path).fileName()));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<QByteArray>();
        return Error::fromErrno(errno, QStringLiteral("Could not read “%1”").arg(QFileInfo(path).fileName()));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error::fromErrno(EIO, QStringLiteral("Could not read “%1”").arg(QFileInfo(path).fileName()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error::fromErrno(EIO, QStringLiteral("Could not read “%1”").arg(QFileInfo(path).fileName()));
    return std::optional<QByteArray>(std::move(bytes));
}

// Qt reads `bytes` as it reads a store: from a copy in memory, under a name of its own. A
// QSettings on the store's file would answer from the copy Qt shares within the process, and
// Qt keeps a copy of every file it read, taking it again while the file has the same size and
// time: each copy is given a time no other had.
Result<std::optional<QVariant>> valueInStoreBytes(const QByteArray &bytes, const QString &key)
{
    static std::atomic<qint64> s_copies = 0;
    const int fd = ::memfd_create("vellomar-preferences", MFD_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not read the preferences"));
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return Error::fromErrno(step < 0 ? errno : EIO, QStringLiteral("Could not read the preferences"));
        written += step;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(++s_copies), 0}};
    if (::futimens(fd, times) != 0)
        return Error::fromErrno(errno, QStringLiteral("Could not read the preferences"));
    const QSettings copy(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
    if (copy.status() != QSettings::NoError)
        return Error::fromErrno(EIO, QStringLiteral("Could not read the preferences"));
    if (!copy.contains(key))
        return std::optional<QVariant>();
    return std::optional<QVariant>(copy.value(key));
}

} // namespace

Result<std::optional<QVariant>> readPreferenceOnDisk(PreferenceStore store, const QString &key)
{
    const QString path = storePath(store);
    Result<std::optional<QByteArray>> bytes = storeFileBytes(path);
    if (!bytes.ok())
        return bytes.error();
    if (!bytes.value())
        return std::optional<QVariant>();
    return valueInStoreBytes(*bytes.value(), key);
}

Error unencodablePreference(const QString &key)
{
    return Error::fromErrno(EILSEQ, QStringLiteral("Could not store “%1”").arg(key));
}

MovedPreference readMovedPreference(const QString &path, const QString &formerKey, nlohmann::json::value_t expected)
{
    MovedPreference moved;
    const std::unique_ptr<QSettings> settings = openAppUserDefaults();
    moved.formerKeyStored = settings->contains(formerKey);
    auto file = readJsonFile(path, expected);
    if (file.ok() && file.value()) {
        moved.value = std::move(*std::move(file).value());
        return moved;
    }
    if (!file.ok())
        qWarning().noquote() << "Could not read" << path << "so it is read as empty:" << file.error().message;
    if (moved.formerKeyStored)
        moved.value = Preference<nlohmann::json>(formerKey, nullptr).read(*settings);
    if (!moved.value.is_null() && moved.value.type() != expected) {
        qWarning().noquote() << "Could not read the preference" << formerKey << "so it is read as empty: it holds a JSON"
                             << moved.value.type_name() << "not the" << nlohmann::json(expected).type_name()
                             << "it should hold";
        moved.value = nullptr;
    }
    return moved;
}

} // namespace vellomar::platform

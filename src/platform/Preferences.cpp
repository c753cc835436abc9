#include "platform/Preferences.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

std::unique_ptr<QSettings> openStore(const QString &baseName)
{
    const QString path = configDirectory() + QStringLiteral("/Vellomar/") + baseName + QStringLiteral(".conf");
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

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
    const auto suite = testSuiteName();
    return openStore(suite ? *suite : QStringLiteral("Vellomar"));
}

std::unique_ptr<QSettings> openStandardUserDefaults()
{
    return openStore(QStringLiteral("Vellomar"));
}

std::unique_ptr<QSettings> openPreferenceStore(PreferenceStore store)
{
    return store == PreferenceStore::standard ? openStandardUserDefaults() : openAppUserDefaults();
}

Status storePreference(PreferenceStore store, const QString &key, const std::optional<QVariant> &value)
{
    const std::unique_ptr<QSettings> settings = openPreferenceStore(store);
    const QString path = settings->fileName();
    if (const int fault = injectedFailure(FileOperation::Write, path))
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

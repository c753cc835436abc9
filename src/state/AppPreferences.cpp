#include "state/AppPreferences.h"

#include "core/files/FolderChoosers.h"
#include "platform/Preferences.h"
#include "platform/PublishValue.h"
#include "state/ErrorQueue.h"

namespace vellomar::app {

namespace {

const platform::Preference<bool> kAutoCleanExact{QStringLiteral("autoCleanExact"), true};
const platform::Preference<QString> kScanSpeed{QStringLiteral("scanSpeed"), QString()};
const platform::Preference<nlohmann::json> kScanScope{QStringLiteral("scanScope"), nullptr};

} // namespace

AppPreferences::AppPreferences(Options options, ErrorQueue &errors, QObject *parent) : QObject(parent), m_errors(errors)
{
    // The one value written at first start, so the stored setting and the switch agree. Made
    // on the window's thread: written on the preferences' worker like every choice.
    if (!kAutoCleanExact.isStored())
        store(kAutoCleanExact, true);
    // Key by key, so the store is not opened (and waited for) while that value is written.
    m_autoCleanExact = kAutoCleanExact.read();
    if (options.autoCleanOffForThisRun)
        m_autoCleanExact = false;

    const auto speed = core::scanSpeedFromRawValue(kScanSpeed.read());
    m_scanSpeed = speed ? *speed : (options.automatedRun ? core::ScanSpeed::fast : core::ScanSpeed::balanced);

    if (const auto scope = core::ScanScope::fromJson(kScanScope.read()))
        m_scanScope = *scope;

    m_recentScanFolders = core::recentScanFolderPaths();
}

void AppPreferences::reportFailed(const platform::Error &error)
{
    // The choice stays in effect for this session; the user must learn it will not last.
    m_errors.report(QStringLiteral("Your scan settings could not be saved: %1").arg(error.message));
}

template <typename T>
void AppPreferences::store(const platform::Preference<T> &preference, const T &value)
{
    // The write and its sync go on the preferences' worker: the window shows the choice at once.
    preference.writeSoon(value, this, [this](const platform::Error &error) { reportFailed(error); });
}

void AppPreferences::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    m_autoCleanExact = value;
    store(kAutoCleanExact, value);
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    store(kScanSpeed, core::rawValue(speed));
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    store(kScanScope, scope.toJson());
    Q_EMIT scanScopeChanged();
    Q_EMIT changed();
}

void AppPreferences::setRecentScanFolders(const QStringList &folders)
{
    VELLOMAR_PUBLISH(m_recentScanFolders, folders, recentScanFoldersChanged);
}

void AppPreferences::reloadRecentScanFolders()
{
    setRecentScanFolders(core::recentScanFolderPaths());
}

} // namespace vellomar::app

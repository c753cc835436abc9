#include "state/AppPreferences.h"

#include "core/files/FolderChoosers.h"
#include "platform/Preferences.h"
#include "platform/PublishValue.h"

namespace vellomar::app {

namespace {

const QString kAutoCleanExactKey = QStringLiteral("autoCleanExact");
const QString kScanSpeedKey = QStringLiteral("scanSpeed");
const QString kScanScopeKey = QStringLiteral("scanScope");

} // namespace

AppPreferences::AppPreferences(Options options, QObject *parent) : QObject(parent)
{
    auto defaults = platform::openAppUserDefaults();
    // The one value written at first start, so the stored setting and the switch agree.
    if (!defaults->contains(kAutoCleanExactKey)) {
        defaults->setValue(kAutoCleanExactKey, true);
        defaults->sync();
    }
    m_autoCleanExact = defaults->value(kAutoCleanExactKey).toBool();
    if (options.autoCleanOffForThisRun)
        m_autoCleanExact = false;

    const auto speed = core::scanSpeedFromRawValue(defaults->value(kScanSpeedKey).toString());
    m_scanSpeed = speed ? *speed : (options.automatedRun ? core::ScanSpeed::fast : core::ScanSpeed::balanced);

    if (const auto json = platform::readJsonPreference(*defaults, kScanScopeKey))
        if (const auto scope = core::ScanScope::fromJson(*json))
            m_scanScope = *scope;

    m_recentScanFolders = core::recentScanFolderPaths();
}

void AppPreferences::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    m_autoCleanExact = value;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kAutoCleanExactKey, value);
    defaults->sync();
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kScanSpeedKey, core::rawValue(speed));
    defaults->sync();
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    auto defaults = platform::openAppUserDefaults();
    platform::writeJsonPreference(*defaults, kScanScopeKey, scope.toJson());
    defaults->sync();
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

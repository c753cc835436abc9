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
    // The one value written at first start, so the stored setting and the switch agree.
    if (!kAutoCleanExact.isStored())
        reportFailed(kAutoCleanExact.write(true));
    const auto defaults = platform::openAppUserDefaults();
    m_autoCleanExact = kAutoCleanExact.read(*defaults);
    if (options.autoCleanOffForThisRun)
        m_autoCleanExact = false;

    const auto speed = core::scanSpeedFromRawValue(kScanSpeed.read(*defaults));
    m_scanSpeed = speed ? *speed : (options.automatedRun ? core::ScanSpeed::fast : core::ScanSpeed::balanced);

    if (const auto scope = core::ScanScope::fromJson(kScanScope.read(*defaults)))
        m_scanScope = *scope;

    m_recentScanFolders = core::recentScanFolderPaths();
}

void AppPreferences::reportFailed(const platform::Status &saved)
{
    // The choice stays in effect for this session; the user must learn it will not last.
    if (!saved.ok())
        m_errors.report(QStringLiteral("Your scan settings could not be saved: %1").arg(saved.error().message));
}

void AppPreferences::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    m_autoCleanExact = value;
    reportFailed(kAutoCleanExact.write(value));
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    reportFailed(kScanSpeed.write(core::rawValue(speed)));
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppPreferences::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    reportFailed(kScanScope.write(scope.toJson()));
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

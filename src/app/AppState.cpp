#include "app/AppState.h"

namespace vellomar::app {

// NOTE: first cut holding the published state only; the scan flow, the Quarantine
// actions, settings persistence and start-up load are being built on top of it.

AppState::AppState(QObject *parent) : QObject(parent) {}

AppState::~AppState() = default;

void AppState::setSelectedSection(AppSection section)
{
    if (m_selectedSection == section)
        return;
    m_selectedSection = section;
    Q_EMIT selectedSectionChanged();
    Q_EMIT changed();
}

void AppState::setRecentScanFolders(const QStringList &folders)
{
    if (m_recentScanFolders == folders)
        return;
    m_recentScanFolders = folders;
    Q_EMIT recentScanFoldersChanged();
    Q_EMIT changed();
}

void AppState::setLastError(const std::optional<QString> &message)
{
    if (m_lastError == message)
        return;
    m_lastError = message;
    Q_EMIT lastErrorChanged();
    Q_EMIT changed();
}

void AppState::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    m_autoCleanExact = value;
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppState::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppState::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    Q_EMIT scanScopeChanged();
    Q_EMIT changed();
}

void AppState::chooseFoldersAndScan() {}
void AppState::openRecentFolder(const QString &) {}
void AppState::startScan(const QStringList &) {}
void AppState::cancelScan() {}

int64_t AppState::exactReclaimableBytes() const
{
    int64_t total = 0;
    for (const auto &group : m_exactGroups)
        for (const auto &item : group.extras())
            total += item.byteSize;
    return total;
}

int64_t AppState::reviewReclaimableBytes() const
{
    int64_t total = 0;
    for (const auto &group : m_reviewGroups)
        for (const auto &item : group.extras())
            total += item.byteSize;
    return total;
}

} // namespace vellomar::app

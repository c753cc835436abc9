#pragma once

#include "app/AppSection.h"
#include "core/MediaItem.h"
#include "core/QuarantineRecord.h"
#include "core/ScanProgress.h"
#include "core/ScanSettings.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vellomar::app {

// The one central state of the application: everything the screens show about scans,
// duplicate groups, the Quarantine and the scan settings, and every action on it.
// Main thread only: every property is read and written there and every operation starts
// there; long work runs on the engines' workers and publishes back here.
// Each published property has a getter, a setter where screens may assign it, and a
// …Changed signal; `changed()` fires after any of them changes.
class AppState final : public QObject {
    Q_OBJECT
public:
    explicit AppState(QObject *parent = nullptr);
    ~AppState() override;
    Q_DISABLE_COPY_MOVE(AppState)

    // --- published properties -------------------------------------------------------
    [[nodiscard]] AppSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(AppSection section);

    [[nodiscard]] const QList<core::MediaItem> &library() const { return m_library; }
    [[nodiscard]] const QList<core::DuplicateGroup> &exactGroups() const { return m_exactGroups; }
    [[nodiscard]] const QList<core::DuplicateGroup> &reviewGroups() const { return m_reviewGroups; }
    [[nodiscard]] const QList<core::QuarantineRecord> &quarantine() const { return m_quarantine; }
    [[nodiscard]] const QStringList &scannedFolders() const { return m_scannedFolders; }
    [[nodiscard]] const QStringList &recentScanFolders() const { return m_recentScanFolders; }
    void setRecentScanFolders(const QStringList &folders);
    [[nodiscard]] const core::ScanProgress &scanProgress() const { return m_scanProgress; }
    [[nodiscard]] bool isScanning() const { return m_isScanning; }
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);
    [[nodiscard]] int indexEntryCount() const { return m_indexEntryCount; }
    [[nodiscard]] const std::optional<QString> &quarantineFolderPath() const { return m_quarantineFolderPath; }
    [[nodiscard]] const QSet<QUuid> &missingQuarantineIDs() const { return m_missingQuarantineIDs; }

    [[nodiscard]] bool autoCleanExact() const { return m_autoCleanExact; }
    void setAutoCleanExact(bool value);
    [[nodiscard]] core::ScanSpeed scanSpeed() const { return m_scanSpeed; }
    void setScanSpeed(core::ScanSpeed speed);
    [[nodiscard]] const core::ScanScope &scanScope() const { return m_scanScope; }
    void setScanScope(const core::ScanScope &scope);

    // --- scan flow --------------------------------------------------------------------
    void chooseFoldersAndScan();
    void openRecentFolder(const QString &path);
    void startScan(const QStringList &folders);
    void cancelScan();
    [[nodiscard]] int64_t exactReclaimableBytes() const;
    [[nodiscard]] int64_t reviewReclaimableBytes() const;

Q_SIGNALS:
    void selectedSectionChanged();
    void libraryChanged();
    void exactGroupsChanged();
    void reviewGroupsChanged();
    void quarantineChanged();
    void scannedFoldersChanged();
    void recentScanFoldersChanged();
    void scanProgressChanged();
    void isScanningChanged();
    void lastErrorChanged();
    void indexEntryCountChanged();
    void quarantineFolderPathChanged();
    void missingQuarantineIDsChanged();
    void autoCleanExactChanged();
    void scanSpeedChanged();
    void scanScopeChanged();
    // Fires after any published property changed.
    void changed();

private:
    AppSection m_selectedSection = AppSection::library;
    QList<core::MediaItem> m_library;
    QList<core::DuplicateGroup> m_exactGroups;
    QList<core::DuplicateGroup> m_reviewGroups;
    QList<core::QuarantineRecord> m_quarantine;
    QStringList m_scannedFolders;
    QStringList m_recentScanFolders;
    core::ScanProgress m_scanProgress;
    bool m_isScanning = false;
    std::optional<QString> m_lastError;
    int m_indexEntryCount = 0;
    std::optional<QString> m_quarantineFolderPath;
    QSet<QUuid> m_missingQuarantineIDs;
    bool m_autoCleanExact = true;
    core::ScanSpeed m_scanSpeed = core::ScanSpeed::balanced;
    core::ScanScope m_scanScope;
};

} // namespace vellomar::app

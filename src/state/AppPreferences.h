#pragma once

#include "core/ScanSettings.h"
#include "platform/Error.h"
#include "platform/Preferences.h"

#include <QObject>
#include <QStringList>

namespace vellomar::app {

class ErrorQueue;

// The user's scan choices, typed: the automatic clean-up of exact duplicates, the scan speed,
// what a scan looks for, and the recent scan folders. Read from the preferences when made;
// each setter stores its change at once. The recent folders are written by the folder
// choosers themselves; this only publishes the list they keep. A choice that cannot be
// stored stays in effect for the session and its failure goes to `errors`.
// Main thread.
class AppPreferences final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoCleanExact READ autoCleanExact WRITE setAutoCleanExact NOTIFY autoCleanExactChanged)
    Q_PROPERTY(vellomar::core::ScanSpeed scanSpeed READ scanSpeed WRITE setScanSpeed NOTIFY scanSpeedChanged)
    Q_PROPERTY(vellomar::core::ScanScope scanScope READ scanScope WRITE setScanScope NOTIFY scanScopeChanged)
    Q_PROPERTY(QStringList recentScanFolders READ recentScanFolders WRITE setRecentScanFolders NOTIFY recentScanFoldersChanged)

public:
    struct Options {
        // Automated runs scan fast unless a speed was chosen.
        bool automatedRun = false;
        // The clean-up is off for this run only; the stored choice stays.
        bool autoCleanOffForThisRun = false;
    };

    AppPreferences(Options options, ErrorQueue &errors, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppPreferences)

    [[nodiscard]] bool autoCleanExact() const { return m_autoCleanExact; }
    void setAutoCleanExact(bool value);
    [[nodiscard]] core::ScanSpeed scanSpeed() const { return m_scanSpeed; }
    void setScanSpeed(core::ScanSpeed speed);
    [[nodiscard]] const core::ScanScope &scanScope() const { return m_scanScope; }
    void setScanScope(const core::ScanScope &scope);
    [[nodiscard]] const QStringList &recentScanFolders() const { return m_recentScanFolders; }
    void setRecentScanFolders(const QStringList &folders);
    // Publishes the list the folder choosers keep now.
    void reloadRecentScanFolders();

Q_SIGNALS:
    void autoCleanExactChanged();
    void scanSpeedChanged();
    void scanScopeChanged();
    void recentScanFoldersChanged();
    // After any of the above.
    void changed();

private:
    void reportFailed(const platform::Error &error);
    // Stores one choice, off the window's thread; a failure goes to the errors.
    template <typename T>
    void store(const platform::Preference<T> &preference, const T &value);

    ErrorQueue &m_errors;
    bool m_autoCleanExact = true;
    core::ScanSpeed m_scanSpeed = core::ScanSpeed::balanced;
    core::ScanScope m_scanScope;
    QStringList m_recentScanFolders;
};

} // namespace vellomar::app

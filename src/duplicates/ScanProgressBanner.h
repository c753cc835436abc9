#pragma once

#include "core/ScanProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vellomar::app {
class AppState;
}

namespace vellomar::duplicates {

using app::AppState;

// The progress of a scan as a banner: status text, "Cancel" while scanning, a bar and the
// file last seen. Shown while a scan runs and after one finished or was cancelled, always at
// one height; hidden (taking no space) when idle or failed, since a failure goes to the
// window's alert. Its screen places it below its content, where its coming moves nothing.
// Follows the AppState it is given, which must outlive it. Main thread.
class ScanProgressBanner final : public QWidget {
    Q_OBJECT
public:
    explicit ScanProgressBanner(AppState &state, QWidget *parent = nullptr);

    [[nodiscard]] static bool isVisibleFor(bool isScanning, const core::ScanProgress &progress);
    // 0…1 by phase; hashing runs from 0.1 to 0.8 as files are fingerprinted.
    [[nodiscard]] static double progressFraction(const core::ScanProgress &progress);

private:
    void refresh();

    AppState &m_state;
    QLabel *m_status;
    QPushButton *m_cancel;
    QProgressBar *m_bar;
    QLabel *m_currentPath;
};

} // namespace vellomar::duplicates

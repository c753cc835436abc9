#pragma once

#include "core/quarantine/QuarantineBulk.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::quarantine {

// The strip of a running bulk restore, delete or move ("quarantineBulkProgress"): its title,
// "Cancel" (disabled once the run saw the request), a bar at the done fraction, the status
// line and the file being processed. Main thread.
class QuarantineBulkProgressStrip final : public QWidget {
    Q_OBJECT
public:
    explicit QuarantineBulkProgressStrip(QWidget *parent = nullptr);

    void setProgress(const core::QuarantineBulkProgress &progress);

    // 0 for no total, else done over total, at most 1.
    [[nodiscard]] static double fraction(const core::QuarantineBulkProgress &progress);
    // Sets the bar's value, drawn with the next frame.
    static void setBarValue(QProgressBar &bar, int value);

Q_SIGNALS:
    void cancelRequested();

private:
    QLabel *m_title = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_status = nullptr;
    ui::ElidedLabel *m_current = nullptr;
};

} // namespace vellomar::quarantine

#pragma once

#include "compress/CompressionModel.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace vellomar::ui {
class ElidedLabel;
class MediaThumbnail;
} // namespace vellomar::ui

namespace vellomar::compress::screens {

// One queued file: its thumbnail, name, status line (coloured by status), a small busy
// indicator while it is being worked on, and its remove button. Main thread.
class CompressQueueRow final : public QWidget {
    Q_OBJECT

public:
    CompressQueueRow(const CompressionOutcome &outcome, QWidget *parent = nullptr);

    void setOutcome(const CompressionOutcome &outcome, bool running);
    [[nodiscard]] ui::ElidedLabel *statusLabel() const { return m_status; }
    // Finished in the accent colour, failed in orange, the rest secondary.
    [[nodiscard]] static QColor statusColor(CompressionStatus::Kind kind);

Q_SIGNALS:
    void removeRequested(const QUuid &id);

private:
    QUuid m_id;
    ui::MediaThumbnail *m_thumbnail;
    ui::ElidedLabel *m_name;
    ui::ElidedLabel *m_status;
    QProgressBar *m_busy;
    QToolButton *m_remove;
};

} // namespace vellomar::compress::screens

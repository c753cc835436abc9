#pragma once

#include "compress/CompressionModel.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace vellomar::ui {
class ElidedLabel;
class MediaThumbnail;
} // namespace vellomar::ui

namespace vellomar::compress::screens {

// One queued file: its thumbnail, name, status line (coloured by status), a small busy
// indicator while it is being worked on, and its remove button. A list that shows only the
// rows in sight gives a row another file as it scrolls. Main thread.
class CompressQueueRow final : public QWidget {
    Q_OBJECT

public:
    CompressQueueRow(const CompressionOutcome &outcome, QWidget *parent = nullptr);

    // Shows this file and its status (another file than before, too); the remove button is
    // disabled while a run goes. Parts that did not change are left alone.
    void setOutcome(const CompressionOutcome &outcome, bool running);
    [[nodiscard]] QUuid id() const { return m_id; }
    [[nodiscard]] ui::ElidedLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QToolButton *removeButton() const { return m_remove; }
    // Finished in the accent colour, failed in orange, the rest secondary.
    [[nodiscard]] static QColor statusColor(CompressionStatus::Kind kind);

Q_SIGNALS:
    void removeRequested(const QUuid &id);

private:
    QUuid m_id;
    std::optional<CompressionOutcome> m_shown;
    ui::MediaThumbnail *m_thumbnail;
    ui::ElidedLabel *m_name;
    ui::ElidedLabel *m_status;
    QProgressBar *m_busy;
    QToolButton *m_remove;
};

} // namespace vellomar::compress::screens

#pragma once

#include "core/QuarantineRecord.h"

#include <QSize>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QThreadPool;
class QToolButton;
class QVBoxLayout;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::quarantine {

class NewestAnswer;
class QuarantineRecordActions;

// The filmstrip's stage ("quarantineFilmstripStage"): Previous and Next, the focused record's
// name, source badge and "<kind> · <size> · <reason>" line, its compact actions ("Remove"
// when its file is gone), and below a divider the file itself as large as the stage allows
// over its short original path. A new record gets a new preview (fresh models and player);
// a change of size resizes the one there. A photo's Live clip is looked for on a worker and
// filled in when it answers, in room kept for it. Main thread; `actions` must outlive the
// stage.
class FilmstripStage final : public QWidget {
    Q_OBJECT
public:
    // The room a preview area of `area` gives each kind.
    struct PreviewBudget {
        int width;       // photo width, video width: max(W − 48, 240)
        int height;      // photo height: max(H − 100, 180)
        int videoHeight; // max(H − 52, 200)
        int audioWidth;  // min(width, 520)
        int symbolSide;  // min(max(height, 120), 280)
    };
    [[nodiscard]] static PreviewBudget budgetFor(const QSize &area);

    // A photo's Live clip is looked for on `lookups`, which must outlive the stage.
    FilmstripStage(const QuarantineRecordActions &actions, QThreadPool &lookups, QWidget *parent = nullptr);

    void showRecord(const core::QuarantineRecord &record, bool missing, bool hasPrevious, bool hasNext);
    [[nodiscard]] const std::optional<core::QuarantineRecord> &record() const { return m_record; }
    // The preview on the stage now.
    [[nodiscard]] QWidget *preview() const { return m_preview; }
    [[nodiscard]] QSize previewAreaSize() const;

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildActions();
    void rebuildPreview();
    void placePreview(QWidget *preview);
    void fitPreview();

    const QuarantineRecordActions &m_actions;
    NewestAnswer *m_clipLookup = nullptr;
    std::optional<core::QuarantineRecord> m_record;
    bool m_missing = false;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    ui::ElidedLabel *m_name = nullptr;
    QWidget *m_badge = nullptr;
    ui::ElidedLabel *m_facts = nullptr;
    QHBoxLayout *m_actionSlot = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_area = nullptr;
    QVBoxLayout *m_areaLayout = nullptr;
    QWidget *m_preview = nullptr;
    int m_symbolSide = 0;
    ui::ElidedLabel *m_caption = nullptr;
};

} // namespace vellomar::quarantine

#pragma once

#include "ui/RoundedPanel.h"
#include "core/MediaItem.h"

#include <QList>


class QPushButton;
class QLabel;

namespace vellomar::ui {
class ElidedLabel;
class MediaThumbnail;
class SymbolLabel;
} // namespace vellomar::ui

namespace vellomar::duplicates {


// One file of a duplicate group card: thumbnail, name, folder and size, then either the
// "Keeping" badge (the keeper) or the "Keep this" and "Quarantine" buttons (every other
// file). It only reports clicks through its signals; the card decides what they do.
// Main thread only.
class DuplicateItemRow final : public ui::RoundedPanel {
    Q_OBJECT
public:
    explicit DuplicateItemRow(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DuplicateItemRow)

    // Shows `item`; the thumbnail reloads only when the file itself changed.
    void setItem(const core::MediaItem &item, bool isKeeper);

    // The height of every row: the tallest of its contents, whichever of them it shows.
    [[nodiscard]] static int fixedHeight();
    // The row's buttons that take keyboard focus now, leading to trailing.
    [[nodiscard]] QList<QWidget *> focusChain() const;

    [[nodiscard]] const core::MediaItem &item() const { return m_item; }
    [[nodiscard]] bool isKeeper() const { return m_isKeeper; }

Q_SIGNALS:
    void keepClicked();
    void quarantineClicked();

private:
    core::MediaItem m_item;
    bool m_isKeeper = false;
    ui::MediaThumbnail *m_thumbnail = nullptr;
    ui::ElidedLabel *m_name = nullptr;
    ui::ElidedLabel *m_folder = nullptr;
    QLabel *m_size = nullptr;
    ui::SymbolLabel *m_badge = nullptr;
    QPushButton *m_keepButton = nullptr;
    QPushButton *m_quarantineButton = nullptr;
};

} // namespace vellomar::duplicates

#pragma once

#include "core/MediaItem.h"
#include "duplicates/CompareViewport.h"
#include "ui/RoundedPanel.h"

#include <QPointer>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vellomar::ui {
class ElidedLabel;
class SymbolLabel;
} // namespace vellomar::ui

namespace vellomar::duplicates {

class ComparePhotoStage;
class CompareViewportModel;

// One side of the comparison: the side letter with "Keeping" or "Candidate n of m", reveal and
// open buttons, the file itself (a zoomable photo stage, an inline player for video and audio,
// a thumbnail otherwise) and its name over its folder. Pane A's photo stage measures the
// one-to-one scale the zoom controls use. Main thread.
class ComparePane final : public ui::RoundedPanel {
    Q_OBJECT
public:
    ComparePane(CompareSide side, CompareViewportModel &viewport, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ComparePane)

    // Shows `item`; `candidateText` is shown unless the item is the keeper. The media stays
    // loaded when only the texts change.
    void setItem(const core::MediaItem &item, bool isKeeper, const QString &candidateText);

    [[nodiscard]] const core::MediaItem &item() const { return m_item; }
    [[nodiscard]] bool isKeeper() const { return m_isKeeper; }
    // The photo stage while a photo shows, else null.
    [[nodiscard]] ComparePhotoStage *photoStage() const { return m_stage; }

Q_SIGNALS:
    // "Open" found a program or launcher and did not start it; the text says why.
    void openRefused(const QString &message);
    // "Show in the file manager" could not show the file; the text says why.
    void revealFailed(const QString &message);
    // A press on the picture itself (not on a control): the comparison takes the keys back.
    void mediaPressed();

private:
    void showMedia();
    void applyKeeperLook();

    CompareSide m_side;
    CompareViewportModel &m_viewport;
    core::MediaItem m_item;
    bool m_isKeeper = false;
    bool m_hasItem = false;
    QLabel *m_letter;
    ui::SymbolLabel *m_keeperBadge;
    QLabel *m_candidateLabel;
    ui::RoundedPanel *m_mediaFrame;
    QVBoxLayout *m_mediaLayout;
    QPointer<QWidget> m_media;
    ComparePhotoStage *m_stage = nullptr;
    ui::ElidedLabel *m_name;
    ui::ElidedLabel *m_folder;
};

} // namespace vellomar::duplicates

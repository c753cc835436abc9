#pragma once

#include <QColor>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace vellomar::previews {

class MediaPlayerModel;

// The play/pause button of an inline player: "pause.fill" while the model plays, else
// "play.fill", drawn in `tint`; disabled while a player is being prepared; a click toggles
// playback.
class PlayPauseButton final : public QToolButton {
    Q_OBJECT
public:
    PlayPauseButton(MediaPlayerModel &model, int iconSize, const QColor &tint, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlayPauseButton)

private:
    void refresh();

    MediaPlayerModel &m_model;
    QColor m_tint;
};

// The position scrubber of an inline player, in milliseconds from 0 to the duration (at
// least 1 ms). Dragging moves the shown position without seeking and seeks exactly once on
// release; keyboard steps seek at once. Disabled while the model has no player.
class PlaybackScrubber final : public QSlider {
    Q_OBJECT
public:
    explicit PlaybackScrubber(MediaPlayerModel &model, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlaybackScrubber)

private:
    void refreshRange();
    void refreshPosition();

    MediaPlayerModel &m_model;
};

// The time of an inline player, "<position> / <duration>", in the caption style with digits
// of equal width in the secondary colour.
class PlaybackTimeLabel final : public QLabel {
    Q_OBJECT
public:
    explicit PlaybackTimeLabel(MediaPlayerModel &model, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlaybackTimeLabel)
};

} // namespace vellomar::previews

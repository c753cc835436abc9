/*
 * Three small widgets show and steer one playback model. User input becomes calls on the model,
 * and the model's change signals bring each widget back in line, so no widget keeps playback state
 * of its own. The scrubber works in whole milliseconds while the model works in seconds, and the
 * conversions happen here.
 */
#include "previews/PlaybackControls.h"

#include "previews/MediaPlayerModel.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace vellomar::previews {

PlayPauseButton::PlayPauseButton(MediaPlayerModel &model, int iconSize, const QColor &tint, QWidget *parent)
    : QToolButton(parent), m_model(model), m_tint(tint)
{
    // Set before the first refresh, which draws the symbol at iconSize().
    setIconSize(QSize(iconSize, iconSize));
    // Tab only: a click leaves the keyboard with the screen's own keys.
    setFocusPolicy(Qt::TabFocus);
    // With the model as context object, the connection ends when either side is destroyed.
    connect(this, &QToolButton::clicked, &m_model, [this] { m_model.togglePlay(); });
    connect(&m_model, &MediaPlayerModel::isPlayingChanged, this, [this] { refresh(); });
    connect(&m_model, &MediaPlayerModel::isLoadingChanged, this, [this] { refresh(); });
    refresh();
}

void PlayPauseButton::refresh()
{
    const bool playing = m_model.isPlaying();
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    setIcon(QIcon(ui::symbolPixmap(symbol, iconSize().width(), m_tint, devicePixelRatioF())));
    setToolTip(playing ? tr("Pause") : tr("Play"));
    // The button has no text, so the tooltip doubles as its accessible name.
    ui::setAccessibilityLabel(this, toolTip());
    setEnabled(!m_model.isLoading());
}

PlaybackScrubber::PlaybackScrubber(MediaPlayerModel &model, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_model(model)
{
    setFocusPolicy(Qt::TabFocus);
    // Steps are in milliseconds: one second for a single step, ten for a page.
    setSingleStep(1000);
    setPageStep(10000);
    connect(this, &QSlider::sliderPressed, &m_model, [this] { m_model.setSeeking(true); });
    connect(this, &QSlider::sliderMoved, &m_model, [this](int value) { m_model.setCurrentSeconds(value / 1000.0); });
    // The final value goes in before the drag ends, because ending it seeks to the model's current
    // position. Releasing at 12500 stores 12.5 s and then seeks there.
    connect(this, &QSlider::sliderReleased, &m_model, [this] {
        m_model.setCurrentSeconds(value() / 1000.0);
        m_model.setSeeking(false);
    });
    // Keys and clicks on the track move the value without a drag: seek straight away.
    connect(this, &QSlider::actionTriggered, &m_model, [this](int action) {
        if (action == SliderMove || isSliderDown())
            return;
        // actionTriggered fires before value() changes, so the new place is read from
        // sliderPosition(): a single step from 20000 gives 21.0 s here, while value() still says
        // 20000.
        m_model.setCurrentSeconds(sliderPosition() / 1000.0);
        m_model.setSeeking(false);
    });
    connect(&m_model, &MediaPlayerModel::durationSecondsChanged, this, [this] { refreshRange(); });
    connect(&m_model, &MediaPlayerModel::currentSecondsChanged, this, [this] { refreshPosition(); });
    connect(&m_model, &MediaPlayerModel::playerChanged, this, [this] { setEnabled(m_model.player() != nullptr); });
    // The range comes first, since the position is clamped to maximum().
    refreshRange();
    refreshPosition();
    setEnabled(m_model.player() != nullptr);
}

void PlaybackScrubber::refreshRange()
{
    const double seconds = std::max(m_model.durationSeconds(), 0.001);
    const QSignalBlocker blocker(this);
    // Rounding up keeps the last fraction of a millisecond in range: 12.3456 s gives 12346. The
    // cap is the largest int, so the cast cannot overflow.
    setRange(0, static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2147483647.0)));
}

void PlaybackScrubber::refreshPosition()
{
    // During a drag the handle belongs to the pointer; a position update must not pull it away.
    if (isSliderDown())
        return;
    const QSignalBlocker blocker(this);
    setValue(static_cast<int>(std::clamp(m_model.currentSeconds() * 1000.0, 0.0, double(maximum()))));
}

PlaybackTimeLabel::PlaybackTimeLabel(MediaPlayerModel &model, QWidget *parent) : QLabel(parent)
{
    // Common interface fonts draw digits of equal width, so the time does not jitter.
    const QFont font = ui::textStyleFont(ui::TextStyle::caption);
    setFont(font);
    ui::applySecondaryColor(this);
    // `model` refers to the caller's object, so the capture stays valid after the constructor
    // returns.
    const auto refresh = [this, &model] { setText(model.timeText()); };
    connect(&model, &MediaPlayerModel::currentSecondsChanged, this, refresh);
    connect(&model, &MediaPlayerModel::durationSecondsChanged, this, refresh);
    refresh();
}

} // namespace vellomar::previews

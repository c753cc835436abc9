/*
 * Decodes a picture on a worker pool, then steps through its frames with at most one pending
 * timer. A load empties the shown state and starts a decode under a fresh token, and its result is
 * taken only while that token is current. Two or more frames start playback at once: the loop
 * waits out the current frame, picks the next by playback mode and arms itself again until it is
 * paused or the last frame ends it. The frame index addresses both the frame and the delay list,
 * so the two must keep equal length.
 */
#include "previews/AnimatedImageModel.h"

#include "previews/PreviewPool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace vellomar::previews {
namespace {

// Caps playback at 50 frames per second, whatever a file declares.
constexpr double kMinimumFrameHold = 0.02;

} // namespace

AnimatedImageModel::AnimatedImageModel(Scheduler &scheduler, Decoder decoder, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_decoder(std::move(decoder))
{
    if (!m_decoder)
        m_decoder = [](const QString &path) { return decodeAnimatedFrames(path); };
}

AnimatedImageModel::~AnimatedImageModel()
{
    // The pending callback captures this model, so it must not outlive it.
    cancelTimer();
}

void AnimatedImageModel::load(const QString &path)
{
    // Stops the loop before the lists are emptied, so no pending step meets them half reset.
    pause();
    setCurrentImage(QImage());
    m_frames.clear();
    m_delays.clear();
    setIsAnimated(false);
    setFrameIndex(0);
    setIsLoading(true);
    const QUuid token = QUuid::createUuid();
    // Replacing the token disowns earlier decodes: if a first file finishes after a second was
    // loaded, its token no longer matches and its frames are dropped.
    m_loadToken = token;

    // The watcher is our child: once the model is gone, no result can reach it.
    auto *watcher = new QFutureWatcher<std::optional<DecodedFrames>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token] {
        const auto future = watcher->future();
        // A run that ended without a result counts as a failed decode.
        std::optional<DecodedFrames> result = future.resultCount() > 0 ? future.result() : std::nullopt;
        watcher->deleteLater();
        applyDecodedFrames(token, std::move(result));
    });
    // Set only after connecting, so a decode that finishes at once is still noticed.
    watcher->setFuture(QtConcurrent::run(previewDecodePool(), m_decoder, path));
}

void AnimatedImageModel::applyDecodedFrames(const QUuid &token, std::optional<DecodedFrames> result)
{
    if (token != m_loadToken)
        return;
    setIsLoading(false);
    // A failed decode leaves the model as the load reset it: no image, not animated.
    if (!result || result->frames.isEmpty() || result->frames.size() != result->delays.size())
        return;
    m_frames = std::move(result->frames);
    m_delays = std::move(result->delays);
    const bool animated = m_frames.size() >= 2;
    setIsAnimated(animated);
    setCurrentImage(m_frames.first());
    setFrameIndex(0);
    if (animated)
        play();
}

void AnimatedImageModel::play()
{
    if (m_frames.size() < 2)
        return;
    // Playing while already playing starts the current frame's hold anew instead of running two
    // loops.
    cancelTimer();
    setIsPlaying(true);
    scheduleNextFrame(m_loadToken);
}

void AnimatedImageModel::scheduleNextFrame(const QUuid &token)
{
    const auto hold = std::chrono::duration<double>(currentFrameHold());
    m_playTimer = m_scheduler.callAfter(std::chrono::duration_cast<std::chrono::microseconds>(hold), [this, token] {
        // This timer is spent; 0 lets the check below tell whether a new one was armed.
        m_playTimer = 0;
        // A pause, a new play or a new load ends an old loop before it changes the frame.
        if (token != m_loadToken || !m_isPlaying)
            return;
        advanceFrame();
        // The signals sent while advancing may have paused, loaded or played again; a play has
        // already armed its own timer.
        if (token == m_loadToken && m_isPlaying && m_playTimer == 0)
            scheduleNextFrame(token);
    });
}

void AnimatedImageModel::pause()
{
    cancelTimer();
    setIsPlaying(false);
    m_bounceForward = true;
}

void AnimatedImageModel::restart()
{
    if (!m_isAnimated || m_frames.isEmpty())
        return;
    setFrameIndex(0);
    m_bounceForward = true;
    setCurrentImage(m_frames.first());
    play();
}

void AnimatedImageModel::advanceFrame()
{
    const qint64 count = m_frames.size();
    if (count == 0)
        return;
    qint64 next = m_frameIndex;
    switch (m_playbackMode) {
    case AnimatedImagePlaybackMode::loop:
        next = (m_frameIndex + 1) % count;
        break;
    case AnimatedImagePlaybackMode::once:
        // The last frame stays shown and the index stays on it.
        if (m_frameIndex + 1 >= count) {
            setIsPlaying(false);
            cancelTimer();
            return;
        }
        next = m_frameIndex + 1;
        break;
    case AnimatedImagePlaybackMode::bounce:
        if (count == 1)
            return;
        // Each end shows once per turn: three frames run 0, 1, 2, 1, 0, 1.
        if (m_bounceForward) {
            if (m_frameIndex + 1 < count) {
                next = m_frameIndex + 1;
            } else {
                m_bounceForward = false;
                next = std::max<qint64>(count - 2, 0);
            }
        } else if (m_frameIndex > 0) {
            next = m_frameIndex - 1;
        } else {
            m_bounceForward = true;
            next = std::min<qint64>(count - 1, 1);
        }
        break;
    }
    setFrameIndex(next);
    setCurrentImage(m_frames.at(next));
}

double AnimatedImageModel::currentFrameHold() const
{
    // A declared 0.01 s is held for 0.02 s, while 0.08 s stays as it is.
    if (m_frameIndex >= 0 && m_frameIndex < m_delays.size())
        return std::max(m_delays.at(m_frameIndex), kMinimumFrameHold);
    return kDefaultFrameDelay;
}

QString AnimatedImageModel::frameLabel() const
{
    if (!m_isAnimated || m_frames.isEmpty())
        return {};
    return QStringLiteral("Frame %1/%2").arg(m_frameIndex + 1).arg(m_frames.size());
}

void AnimatedImageModel::setPlaybackMode(AnimatedImagePlaybackMode mode)
{
    if (mode == m_playbackMode)
        return;
    m_playbackMode = mode;
    Q_EMIT playbackModeChanged();
}

void AnimatedImageModel::cancelTimer()
{
    if (m_playTimer != 0) {
        m_scheduler.cancel(m_playTimer);
        m_playTimer = 0;
    }
}

void AnimatedImageModel::setCurrentImage(const QImage &image)
{
    // Frames are shared copies of the decoded list; comparing cache keys is enough.
    if (image.cacheKey() == m_currentImage.cacheKey() && image.isNull() == m_currentImage.isNull())
        return;
    m_currentImage = image;
    Q_EMIT currentImageChanged();
}

void AnimatedImageModel::setIsLoading(bool value)
{
    // The new value is stored before the signal, so slots read the current state.
    if (std::exchange(m_isLoading, value) != value)
        Q_EMIT isLoadingChanged();
}

void AnimatedImageModel::setIsAnimated(bool value)
{
    if (std::exchange(m_isAnimated, value) != value)
        Q_EMIT isAnimatedChanged();
}

void AnimatedImageModel::setIsPlaying(bool value)
{
    if (std::exchange(m_isPlaying, value) != value)
        Q_EMIT isPlayingChanged();
}

void AnimatedImageModel::setFrameIndex(qint64 index)
{
    if (std::exchange(m_frameIndex, index) != index)
        Q_EMIT frameIndexChanged();
}

} // namespace vellomar::previews

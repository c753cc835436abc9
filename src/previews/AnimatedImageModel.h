#pragma once

#include "previews/AnimatedFrames.h"
#include "previews/AnimatedImagePlaybackMode.h"
#include "previews/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace vellomar::previews {

// The state behind one picture preview: decodes a file into frames away from the main
// thread, shows the first frame and, when the file has two or more frames, plays them in the
// chosen `AnimatedImagePlaybackMode`, each frame for its own delay (at least 0.02 s).
//
// Main thread only. Every load gets a fresh token; the result of an older load, and the
// timing of an older load, never change the state of a newer one. Loads are not cancelled:
// a superseded decode finishes on its pool thread and its result is dropped. Destroying the
// model drops every pending result and stops the timing. Nothing is reported on failure: a
// file that does not decode leaves the model empty (no image, not loading).
class AnimatedImageModel final : public QObject {
    Q_OBJECT
public:
    // Decodes one file; runs on a pool thread. The default is `decodeAnimatedFrames`.
    using Decoder = std::function<std::optional<DecodedFrames>(const QString &path)>;

    // `scheduler` times the frames and must outlive the model.
    explicit AnimatedImageModel(Scheduler &scheduler, Decoder decoder = {}, QObject *parent = nullptr);
    ~AnimatedImageModel() override;
    Q_DISABLE_COPY_MOVE(AnimatedImageModel)

    // Forgets the current file (pausing) and starts decoding `path`.
    void load(const QString &path);
    // Starts the timing loop from the current frame; nothing with fewer than two frames.
    void play();
    // Stops the timing loop; the frame shown stays.
    void pause();
    // Back to the first frame and play; nothing unless animated.
    void restart();
    // One step of the timing loop in the current mode.
    void advanceFrame();
    // The main-thread half of a load: applies `result` only while `token` is the latest load's.
    void applyDecodedFrames(const QUuid &token, std::optional<DecodedFrames> result);

    // Changing the mode does not restart playback by itself; the preview restarts it.
    void setPlaybackMode(AnimatedImagePlaybackMode mode);

    [[nodiscard]] const QImage &currentImage() const { return m_currentImage; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool isAnimated() const { return m_isAnimated; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    [[nodiscard]] AnimatedImagePlaybackMode playbackMode() const { return m_playbackMode; }
    [[nodiscard]] qint64 frameIndex() const { return m_frameIndex; }
    [[nodiscard]] qsizetype frameCount() const { return m_frames.size(); }
    [[nodiscard]] const QList<double> &delays() const { return m_delays; }
    [[nodiscard]] QUuid loadToken() const { return m_loadToken; }
    // "Frame <i>/<n>" while animated, else empty.
    [[nodiscard]] QString frameLabel() const;

    // How long the frame at `frameIndex` stays before the next: its delay, at least 0.02 s;
    // 0.08 s when the index has no delay.
    [[nodiscard]] double currentFrameHold() const;

Q_SIGNALS:
    void currentImageChanged();
    void isLoadingChanged();
    void isAnimatedChanged();
    void isPlayingChanged();
    void playbackModeChanged();
    void frameIndexChanged();

private:
    void setCurrentImage(const QImage &image);
    void setIsLoading(bool value);
    void setIsAnimated(bool value);
    void setIsPlaying(bool value);
    void setFrameIndex(qint64 index);
    void cancelTimer();
    void scheduleNextFrame(const QUuid &token);

    Scheduler &m_scheduler;
    Decoder m_decoder;
    QImage m_currentImage;
    bool m_isLoading = false;
    bool m_isAnimated = false;
    bool m_isPlaying = false;
    AnimatedImagePlaybackMode m_playbackMode = AnimatedImagePlaybackMode::loop;
    qint64 m_frameIndex = 0;
    QList<QImage> m_frames;
    QList<double> m_delays;
    QUuid m_loadToken = QUuid::createUuid();
    // The pending step of the timing loop; 0 when it is not running.
    Scheduler::Token m_playTimer = 0;
    bool m_bounceForward = true;
};

} // namespace vellomar::previews

#pragma once

#include "core/MediaKind.h"
#include "previews/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMediaPlayer;

namespace vellomar::previews {

// The state behind one inline player: one `QMediaPlayer` for one file, its position,
// duration and the playing and loading flags. A player is made 30 ms after `prepare`, so
// that quickly stepping through files (arrowing through a list) never builds a player for a
// file already left behind; a newer `prepare` or a `tearDown` voids a pending one, so at most
// one player, the latest, is ever alive. The position is read every 0.25 s while a player
// exists, except while the user drags the scrubber; releasing it seeks exactly once.
//
// The player gets its file only when playback is first asked for (play, the play/pause
// button, or the end of a scrubber drag): giving a player its file builds and prerolls the
// decoding pipeline, which holds a decoder's frames (well over 100 MiB for an HD clip) and
// makes stopping and freeing the player cost the window a long pause, while most files
// shown are stepped past without being played. Until then the duration is read from the
// file's headers off the main thread, and dropping the player costs next to nothing.
//
// Main thread only. The model owns its player; the view only attaches a video output to it.
// Nothing is reported when a file cannot be played: `isPlaying` stays false, and the
// duration 0 unless the file's headers state one. Destroying the model stops and frees the
// player.
class MediaPlayerModel final : public QObject {
    Q_OBJECT
public:
    // Builds the player for one file, without giving it the file (the model does that when
    // playback is asked for); the default plays sound through the default device, and is
    // called only once the media backend is loaded (MediaBackend), so the first player of
    // the process waits for that load instead of holding the window up with it.
    using PlayerFactory = std::function<QMediaPlayer *(const QString &path)>;

    // `scheduler` must outlive the model.
    explicit MediaPlayerModel(Scheduler &scheduler, PlayerFactory factory = {}, QObject *parent = nullptr);
    ~MediaPlayerModel() override;
    Q_DISABLE_COPY_MOVE(MediaPlayerModel)

    // Drops the current player and makes one for `path` after a short pause.
    void prepare(const QString &path, core::MediaKind kind);
    // Stops and drops the player and resets every published value; voids a pending prepare.
    void tearDown();
    // The large play button: plays the player, or prepares the last file again and plays
    // it once its player exists.
    void play();
    // The play/pause button: pauses while playing, else plays.
    void togglePlay();
    // The scrubber's drag state; the end of a drag seeks to `currentSeconds`.
    void setSeeking(bool seeking);
    // The scrubber's value while it is dragged.
    void setCurrentSeconds(double seconds);

    [[nodiscard]] QMediaPlayer *player() const { return m_player.get(); }
    [[nodiscard]] double currentSeconds() const { return m_currentSeconds; }
    [[nodiscard]] double durationSeconds() const { return m_durationSeconds; }
    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool isSeeking() const { return m_isSeeking; }
    // "<position> / <duration>", each as `formatPlaybackTime` writes it.
    [[nodiscard]] QString timeText() const;

    // The pause before a player is made, the wait of a delayed play and the position interval.
    static constexpr std::chrono::milliseconds kPrepareDelay{30};
    static constexpr std::chrono::milliseconds kDelayedPlay{80};
    static constexpr std::chrono::milliseconds kPositionInterval{250};

Q_SIGNALS:
    void playerChanged();
    void currentSecondsChanged();
    void durationSecondsChanged();
    void isPlayingChanged();
    void isLoadingChanged();

private:
    struct DeleteLater {
        void operator()(QObject *object) const;
    };

    void createPlayer(const QString &path, const QUuid &token);
    // Reads the duration from the file's headers on the preview pool.
    void readDurationFromFile(const QString &path, const QUuid &token);
    // Gives the player its file the first time playback is asked for.
    void loadSource();
    // Gives the player its file when it has not got it, and plays it.
    void startPlayback();
    // Plays a file whose playback was asked for while it loaded, once it has loaded.
    void readMediaStatus();
    // Seeks now, or once the freshly loaded file can seek.
    void seekTo(qint64 milliseconds);
    void installTimeObserver();
    void readPosition();
    // Playing is what the player says: only playback that started counts.
    void readPlaybackState();
    void takeDuration(qint64 milliseconds);
    void setIsPlaying(bool value);
    void setIsLoading(bool value);
    void setDurationSeconds(double value);
    void cancelScheduled(Scheduler::Token &token);

    Scheduler &m_scheduler;
    PlayerFactory m_factory;
    // Real players wait for the media backend to be loaded off this thread (MediaBackend).
    bool m_waitsForBackend = false;
    std::unique_ptr<QMediaPlayer, DeleteLater> m_player;
    // The file of the player, and whether the player was given it.
    QString m_playerPath;
    bool m_sourceLoaded = false;
    // A seek asked for before the loaded file could seek.
    std::optional<qint64> m_pendingSeekMs;
    // Playback asked for while the file was still loading.
    bool m_playsWhenLoaded = false;
    double m_currentSeconds = 0;
    double m_durationSeconds = 0;
    bool m_isPlaying = false;
    bool m_isLoading = false;
    bool m_isSeeking = false;
    QUuid m_prepareToken = QUuid::createUuid();
    std::optional<QString> m_pendingPath;
    core::MediaKind m_pendingKind = core::MediaKind::audio;
    Scheduler::Token m_prepareTimer = 0;
    Scheduler::Token m_delayedPlayTimer = 0;
    Scheduler::Token m_timeObserver = 0;
};

} // namespace vellomar::previews

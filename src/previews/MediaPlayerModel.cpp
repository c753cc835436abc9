#include "previews/MediaPlayerModel.h"

#include "media/VideoProbe.h"
#include "previews/MediaBackend.h"
#include "previews/PlaybackTime.h"
#include "previews/PreviewPool.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vellomar::previews {
namespace {

QMediaPlayer *makeDefaultPlayer(const QString &)
{
    auto *player = new QMediaPlayer;
    player->setAudioOutput(new QAudioOutput(player));
    return player;
}

} // namespace

void MediaPlayerModel::DeleteLater::operator()(QObject *object) const
{
    // The player may be inside one of its own signals when it is dropped.
    if (object != nullptr)
        object->deleteLater();
}

MediaPlayerModel::MediaPlayerModel(Scheduler &scheduler, PlayerFactory factory, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_factory(std::move(factory))
{
    if (!m_factory) {
        m_factory = &makeDefaultPlayer;
        m_waitsForBackend = true;
    }
}

MediaPlayerModel::~MediaPlayerModel()
{
    cancelScheduled(m_prepareTimer);
    cancelScheduled(m_delayedPlayTimer);
    cancelScheduled(m_timeObserver);
    if (m_player) {
        m_player->disconnect(this);
        if (m_sourceLoaded)
            m_player->stop();
    }
}

void MediaPlayerModel::prepare(const QString &path, core::MediaKind kind)
{
    tearDown();
    m_pendingPath = path;
    m_pendingKind = kind;
    const QUuid token = QUuid::createUuid();
    m_prepareToken = token;
    setIsLoading(true);
    m_prepareTimer = m_scheduler.callAfter(kPrepareDelay, [this, path, token] {
        m_prepareTimer = 0;
        if (token != m_prepareToken || m_pendingPath != path)
            return;
        readDurationFromFile(path, token);
        // The first player of the process would load the media backend on this thread; the
        // backend loads on its worker and the player is made when it is ready, still loading
        // till then. A newer prepare or a tear-down meanwhile voids this one as before.
        if (m_waitsForBackend && !MediaBackend::isReady()) {
            MediaBackend::whenReady(this, [this, path, token] {
                if (token == m_prepareToken && m_pendingPath == path)
                    createPlayer(path, token);
            });
            return;
        }
        createPlayer(path, token);
    });
}

void MediaPlayerModel::createPlayer(const QString &path, const QUuid &token)
{
    std::unique_ptr<QMediaPlayer, DeleteLater> player(m_factory(path));
    if (!player || token != m_prepareToken)
        return;
    QMediaPlayer *raw = player.get();
    connect(raw, &QMediaPlayer::durationChanged, this, [this](qint64 milliseconds) { takeDuration(milliseconds); });
    connect(raw, &QMediaPlayer::playbackStateChanged, this, [this] { readPlaybackState(); });
    connect(raw, &QMediaPlayer::mediaStatusChanged, this, [this] { readMediaStatus(); });
    connect(raw, &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (seekable && m_pendingSeekMs)
            m_player->setPosition(*std::exchange(m_pendingSeekMs, std::nullopt));
    });
    m_player = std::move(player);
    m_playerPath = path;
    m_sourceLoaded = false;
    takeDuration(raw->duration());
    Q_EMIT playerChanged();
    setIsLoading(false);
    installTimeObserver();
}

void MediaPlayerModel::readDurationFromFile(const QString &path, const QUuid &token)
{
    // A header read: file I/O, so never on this thread. The answer is dropped unless its
    // prepare is still the latest, and the player's own duration is taken when none is read.
    QtConcurrent::run(previewDecodePool(), [path] { return media::probeVideo(path); })
        .then(this, [this, token](const std::optional<media::VideoProbe> &probe) {
            if (token == m_prepareToken && probe && probe->durationSeconds && m_durationSeconds <= 0)
                setDurationSeconds(*probe->durationSeconds);
        });
}

void MediaPlayerModel::loadSource()
{
    if (!m_player || m_sourceLoaded)
        return;
    m_sourceLoaded = true;
    m_player->setSource(QUrl::fromLocalFile(m_playerPath));
}

void MediaPlayerModel::startPlayback()
{
    loadSource();
    // The player says it plays as soon as it is asked, even a file it will then refuse; so a
    // file still loading is played once it has loaded, and one it refused is not played.
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadingMedia:
        m_playsWhenLoaded = true;
        break;
    case QMediaPlayer::InvalidMedia:
        break;
    default:
        m_player->play();
        break;
    }
    readPlaybackState();
}

void MediaPlayerModel::readMediaStatus()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (!m_playsWhenLoaded || status == QMediaPlayer::LoadingMedia)
        return;
    m_playsWhenLoaded = false;
    if (status != QMediaPlayer::InvalidMedia && status != QMediaPlayer::NoMedia) {
        m_player->play();
        readPlaybackState();
    }
}

void MediaPlayerModel::seekTo(qint64 milliseconds)
{
    // A file just given to the player cannot seek until its pipeline has prerolled.
    if (m_player->isSeekable()) {
        m_pendingSeekMs.reset();
        m_player->setPosition(milliseconds);
    } else {
        m_pendingSeekMs = milliseconds;
    }
}

void MediaPlayerModel::tearDown()
{
    m_prepareToken = QUuid::createUuid();
    cancelScheduled(m_prepareTimer);
    cancelScheduled(m_delayedPlayTimer);
    setIsLoading(false);
    cancelScheduled(m_timeObserver);
    if (m_player) {
        m_player->disconnect(this);
        // A player never given its file has no pipeline to stop or empty.
        if (m_sourceLoaded) {
            m_player->stop();
            m_player->setSource(QUrl());
        }
        m_player.reset();
        m_sourceLoaded = false;
        Q_EMIT playerChanged();
    }
    m_pendingSeekMs.reset();
    m_playsWhenLoaded = false;
    setIsPlaying(false);
    setCurrentSeconds(0);
    setDurationSeconds(0);
    m_isSeeking = false;
}

void MediaPlayerModel::play()
{
    if (m_player) {
        startPlayback();
        return;
    }
    if (!m_pendingPath)
        return;
    prepare(*m_pendingPath, m_pendingKind);
    m_delayedPlayTimer = m_scheduler.callAfter(kDelayedPlay, [this] {
        m_delayedPlayTimer = 0;
        // Playing is reported only when there is a player to play; a prepare that was voided
        // meanwhile leaves the model honestly stopped.
        if (!m_player)
            return;
        startPlayback();
    });
}

void MediaPlayerModel::togglePlay()
{
    if (!m_player) {
        play();
        return;
    }
    // The player's own state, not the inverse of ours: a file that cannot play stays stopped.
    if (m_isPlaying) {
        m_player->pause();
        readPlaybackState();
    } else {
        startPlayback();
    }
}

void MediaPlayerModel::setSeeking(bool seeking)
{
    m_isSeeking = seeking;
    if (!seeking && m_player) {
        loadSource();
        seekTo(static_cast<qint64>(std::llround(m_currentSeconds * 1000.0)));
    }
}

void MediaPlayerModel::setCurrentSeconds(double seconds)
{
    if (m_currentSeconds == seconds)
        return;
    m_currentSeconds = seconds;
    Q_EMIT currentSecondsChanged();
}

QString MediaPlayerModel::timeText() const
{
    return formatPlaybackTime(m_currentSeconds) + QStringLiteral(" / ") + formatPlaybackTime(m_durationSeconds);
}

void MediaPlayerModel::installTimeObserver()
{
    cancelScheduled(m_timeObserver);
    m_timeObserver = m_scheduler.callAfter(kPositionInterval, [this] {
        m_timeObserver = 0;
        if (!m_player)
            return;
        // Ticks during a scrubber drag are dropped so the thumb stays under the pointer.
        if (!m_isSeeking)
            readPosition();
        installTimeObserver();
    });
}

void MediaPlayerModel::readPosition()
{
    setCurrentSeconds(m_player->position() / 1000.0);
    readPlaybackState();
    if (m_durationSeconds <= 0)
        takeDuration(m_player->duration());
}

void MediaPlayerModel::readPlaybackState()
{
    setIsPlaying(m_player && m_player->playbackState() == QMediaPlayer::PlayingState);
}

void MediaPlayerModel::takeDuration(qint64 milliseconds)
{
    if (milliseconds > 0 && m_durationSeconds <= 0)
        setDurationSeconds(milliseconds / 1000.0);
}

void MediaPlayerModel::setIsPlaying(bool value)
{
    if (std::exchange(m_isPlaying, value) != value)
        Q_EMIT isPlayingChanged();
}

void MediaPlayerModel::setIsLoading(bool value)
{
    if (std::exchange(m_isLoading, value) != value)
        Q_EMIT isLoadingChanged();
}

void MediaPlayerModel::setDurationSeconds(double value)
{
    if (m_durationSeconds == value)
        return;
    m_durationSeconds = value;
    Q_EMIT durationSecondsChanged();
}

void MediaPlayerModel::cancelScheduled(Scheduler::Token &token)
{
    if (token != 0) {
        m_scheduler.cancel(token);
        token = 0;
    }
}

} // namespace vellomar::previews

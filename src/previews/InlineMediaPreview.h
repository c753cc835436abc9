#pragma once

#include "core/MediaKind.h"
#include "previews/MediaPlayerModel.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVideoWidget;

namespace vellomar::previews {

class FirstFramePoster;
class TimerScheduler;

// Plays one video or audio file inside a screen, with the application's own controls.
// A video shows a rounded dark stage: a large play button ("quarantinePlayButton") until a
// player exists, a busy indicator while one is prepared, then the picture ("quarantinePlayer")
// with a play/pause button, time, scrubber and full-screen toggle below it. Until the player
// first plays, the picture is the file's first frame, decoded on the preview pool; the frame
// takes the busy indicator's place as soon as it is decoded, so a player that waits for the
// media backend's first load (seconds, on a fresh start) shows the frame meanwhile, its
// controls disabled until the player exists. An audio file
// shows a compact panel: symbol, file name, time, play/pause button ("quarantinePlayButton")
// and scrubber ("quarantineScrubber"). Any other kind shows nothing and takes no space.
//
// Main thread only. The preview owns its `MediaPlayerModel`: showing the preview prepares the
// file, hiding it tears the player down, `setFile` while shown prepares the new file. Give a
// new preview to each file that must start afresh. Nothing is reported when a file cannot be
// played; the time stays "0:00 / 0:00", unless the file's headers state a duration.
class InlineMediaPreview final : public QWidget {
    Q_OBJECT
public:
    // `maxHeight` bounds the video stage; without it the stage grows with its room.
    // `playerFactory`: the model's (none: real players, made once the media backend is loaded).
    InlineMediaPreview(const QString &path, core::MediaKind kind, int minHeight, std::optional<int> maxHeight,
                       QWidget *parent = nullptr, MediaPlayerModel::PlayerFactory playerFactory = {});
    ~InlineMediaPreview() override;
    Q_DISABLE_COPY_MOVE(InlineMediaPreview)

    // Shows another file of the same kind; prepares it at once while the preview is shown.
    void setFile(const QString &path);

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] core::MediaKind kind() const { return m_kind; }
    [[nodiscard]] MediaPlayerModel &model() const { return *m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    [[nodiscard]] bool plays() const;
    void buildVideoLayout(int minHeight, std::optional<int> maxHeight);
    void buildAudioLayout();
    void refreshVideoStage();
    // Prepares the player and the first frame of the file shown.
    void prepare();
    // The video widget, made with the first player (making one loads the media backend).
    [[nodiscard]] QVideoWidget *videoWidget();

    QString m_path;
    core::MediaKind m_kind;
    std::unique_ptr<TimerScheduler> m_scheduler;
    std::unique_ptr<MediaPlayerModel> m_model;
    QStackedLayout *m_videoPages = nullptr;
    QWidget *m_playPage = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_playerPage = nullptr;
    QWidget *m_screen = nullptr;
    QStackedLayout *m_screenPages = nullptr;
    FirstFramePoster *m_poster = nullptr;
    QVideoWidget *m_videoWidget = nullptr;
    bool m_playerHasPicture = false;
    QLabel *m_nameLabel = nullptr;
};

} // namespace vellomar::previews

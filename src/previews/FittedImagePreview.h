#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLabel;
class QPushButton;
class QToolButton;

namespace vellomar::previews {

class AnimatedImageModel;
class FittedPictureBox;
class TimerScheduler;

// Shows one picture file as large as a box of `maxWidth` × `maxHeight` allows, in its own
// proportions (small pictures enlarged), with "Rotate left" / "Rotate right" buttons that turn
// the view by quarter turns (the file is never changed), a "Play Live" button that swaps the
// picture for the Live Photo's motion clip when one is given, and, for animated pictures, a
// Loop / Once / Bounce picker, a play/pause button and a "Frame i/n" counter.
//
// Main thread only. The preview owns its `AnimatedImageModel`: showing the preview or giving
// it another file resets the turn and the live view and loads the file; hiding it pauses the
// animation; picking a mode restarts playback. A file that does not decode shows the "photo"
// symbol in a 420 × 260 box (bounded by the maximum size); nothing is reported.
//
// The picture area keeps the maximum size and the controls row keeps one width whatever the
// turn, so the buttons never move under the pointer when a click turns the picture.
class FittedImagePreview final : public QWidget {
    Q_OBJECT
public:
    FittedImagePreview(double maxWidth, double maxHeight, QWidget *parent = nullptr);
    ~FittedImagePreview() override;
    Q_DISABLE_COPY_MOVE(FittedImagePreview)

    // Shows another picture (with the motion clip of a Live Photo, if any). Showing the same
    // file again changes nothing.
    void setFile(const QString &path, const std::optional<QString> &liveVideoPath = std::nullopt);
    // The Live Photo clip of the picture shown, once it is known: the picture is not loaded
    // again. After awaitLiveVideo(), the room of the clip's caption is kept until this answers,
    // so a clip that turns up moves nothing.
    void setLiveVideo(const std::optional<QString> &liveVideoPath);
    void awaitLiveVideo();
    // The room the picture box may take.
    void setMaximumPictureSize(double maxWidth, double maxHeight);

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] AnimatedImageModel &model() const { return *m_model; }
    [[nodiscard]] int rotationTurns() const { return m_rotationTurns; }
    [[nodiscard]] bool showsLiveMotion() const { return m_showLiveMotion; }
    // The size of the picture box now.
    [[nodiscard]] QSizeF fittedSize() const;
    // The width of the controls row and the caption now.
    [[nodiscard]] double controlsWidth() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    [[nodiscard]] std::optional<QSizeF> imageSize() const;
    [[nodiscard]] bool showsAnimationControls() const;
    void resetAndLoad();
    void turn(int delta);
    void toggleLiveMotion();
    void refresh();
    void refreshLiveButton();
    void refreshModeButtons();
    void refreshPlayButton();

    QString m_path;
    std::optional<QString> m_liveVideoPath;
    double m_maxWidth;
    double m_maxHeight;
    int m_rotationTurns = 0;
    bool m_showLiveMotion = false;
    bool m_awaitingLiveVideo = false;
    std::unique_ptr<TimerScheduler> m_scheduler;
    std::unique_ptr<AnimatedImageModel> m_model;
    QWidget *m_pictureArea = nullptr;
    FittedPictureBox *m_box = nullptr;
    QWidget *m_controls = nullptr;
    // The turning buttons and the playback controls: one line when both fit, else two.
    QBoxLayout *m_controlsLines = nullptr;
    QBoxLayout *m_editLine = nullptr;
    QBoxLayout *m_playbackLine = nullptr;
    QPushButton *m_liveButton = nullptr;
    QWidget *m_modePicker = nullptr;
    QButtonGroup *m_modeButtons = nullptr;
    QToolButton *m_playButton = nullptr;
    QLabel *m_frameLabel = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace vellomar::previews

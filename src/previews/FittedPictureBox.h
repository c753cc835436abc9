#pragma once

#include <QImage>
#include <QWidget>

class QProgressBar;
class QVariantAnimation;

namespace vellomar::previews {

// The box of a fitted picture preview ("fittedImagePreview"): the picture laid out in the
// box (sides exchanged after an odd number of quarter turns) and turned about its centre,
// a busy indicator while it loads, else the "photo" symbol; or, while set, a content widget
// (the Live Photo player) filling the box. Rounded, on the panel background, with a 1-pixel
// inner border. A change of turn is animated over 0.15 s. Main thread only.
class FittedPictureBox final : public QWidget {
    Q_OBJECT
public:
    explicit FittedPictureBox(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FittedPictureBox)

    void setImage(const QImage &image);
    void setLoading(bool loading);
    // Quarter turns, positive clockwise.
    void setRotationTurns(int turns);
    // A widget that replaces the picture (owned by the box), or none to show the picture.
    void setContent(QWidget *content);

    [[nodiscard]] QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshChildren();

    QImage m_image;
    bool m_loading = false;
    int m_turns = 0;
    double m_shownAngle = 0;
    QWidget *m_content = nullptr;
    QProgressBar *m_busy = nullptr;
    QVariantAnimation *m_turnAnimation = nullptr;
};

} // namespace vellomar::previews

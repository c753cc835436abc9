#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>

namespace vellomar::previews {

// The first frame of a video, shown in its own proportions, centred, until the picture of a
// player that has started takes its place. The frame is decoded on the preview pool; until it
// comes (or when the file has no frame to show) the poster draws nothing, so the dark stage
// under it shows. Main thread only.
class FirstFramePoster final : public QWidget {
    Q_OBJECT
public:
    explicit FirstFramePoster(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FirstFramePoster)

    // Forgets the frame shown and decodes the first frame of `path`; the answer of an earlier
    // load is dropped.
    void load(const QString &path);
    [[nodiscard]] const QImage &frame() const { return m_frame; }

    // The longest side the frame is decoded at: sharp in a detail pane or a filmstrip stage,
    // a few megabytes at most.
    static constexpr int kMaxPixelSize = 1280;

Q_SIGNALS:
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setFrame(const QImage &frame);

    QImage m_frame;
    // Shared with the decodes, which may outlive the poster.
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace vellomar::previews

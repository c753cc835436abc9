#include "previews/FirstFramePoster.h"

#include "media/VideoFrameReader.h"
#include "previews/PreviewPool.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::previews {

// No fill and no translucent surface of its own: the stage shows through where nothing is
// drawn. The poster becomes a native window beside the video widget's (Qt makes the siblings of
// a native widget native), and under X11 a native child window asked to be translucent shows
// what was under it, not what it paints.
FirstFramePoster::FirstFramePoster(QWidget *parent) : QWidget(parent) {}

void FirstFramePoster::load(const QString &path)
{
    setFrame({});
    const quint64 ticket = ++*m_newest;
    // Opening and decoding a video is file I/O and codec work: never on the window's thread.
    QtConcurrent::run(previewDecodePool(),
                      [newest = m_newest, ticket, path]() -> QImage {
                          // A load overtaken before its turn came is not decoded at all.
                          if (newest->load() != ticket)
                              return {};
                          return media::readVideoFrame(path, 0, kMaxPixelSize);
                      })
        .then(this, [this, ticket](const QImage &frame) {
            if (m_newest->load() == ticket)
                setFrame(frame);
        });
}

void FirstFramePoster::setFrame(const QImage &frame)
{
    if (frame.isNull() && m_frame.isNull())
        return;
    m_frame = frame;
    update();
    Q_EMIT frameChanged();
}

void FirstFramePoster::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull())
        return;
    const QSize fitted = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    QPainter painter(this);
    // Filtered as it is drawn: an area-averaged scale of a large frame takes tens of
    // milliseconds, too long for a paint.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_frame);
}

} // namespace vellomar::previews

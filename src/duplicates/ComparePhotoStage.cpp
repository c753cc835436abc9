/*
 * Paints one picture through a zoom state shared with other views, and turns drags, Ctrl+wheel
 * turns and pinches into new values of that state. The input handlers do not repaint: they hand a
 * changed viewport to the model, whose changed signal schedules the paint here and informs every
 * other listener. The picture arrives later from the loader, whose signal updates the busy
 * indicator and the one-to-one scale before asking for a paint. A resize measures that scale
 * again, because the fit depends on the size of the widget.
 */
#include "duplicates/ComparePhotoStage.h"

#include "duplicates/ComparePhotoLoader.h"
#include "duplicates/CompareViewportModel.h"
#include "previews/BusyIndicator.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QProgressBar>
#include <QWheelEvent>

#include <cmath>

namespace vellomar::duplicates {
namespace {

// Distance from the press that a movement must reach before it pans, so the jitter of a plain
// click leaves the offset alone.
constexpr double kDragThreshold = 10.0;
constexpr int kPlaceholderSymbolSize = 34;

} // namespace

ComparePhotoStage::ComparePhotoStage(CompareViewportModel &viewport, bool reportsOneToOneScale, QWidget *parent)
    : QWidget(parent), m_viewport(viewport), m_reportsOneToOneScale(reportsOneToOneScale),
      m_loader(new ComparePhotoLoader(this)), m_busy(previews::makeBusyIndicator(this))
{
    setObjectName(QStringLiteral("comparePhotoStage"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(80, 80);
    grabGesture(Qt::PinchGesture);
    m_busy->setFixedWidth(60);
    m_busy->hide();
    connect(&m_viewport, &CompareViewportModel::changed, this, qOverload<>(&QWidget::update));
    // Runs twice for a load that completes: at the start, when the old image is already gone and
    // the indicator appears, and at the end, when it hides whether or not the decode gave a
    // picture.
    connect(m_loader, &ComparePhotoLoader::changed, this, [this] {
        m_busy->setVisible(m_loader->isLoading() && m_loader->image().isNull());
        updateOneToOneScale();
        update();
        Q_EMIT pictureChanged();
    });
}

ComparePhotoStage::~ComparePhotoStage() = default;

void ComparePhotoStage::setPath(const QString &path)
{
    m_loader->load(path);
}

// Zooms about the stage's centre, then moves that centre by the offset, which the scale does not
// multiply. A 4000 × 3000 image in an 800 × 800 stage fits as 800 × 600; at scale 2 with offset
// (50, 0) it covers 1600 × 1200 around (450, 400), so the rectangle starts at (-350, -200).
QRectF ComparePhotoStage::pictureRect() const
{
    const QImage &image = m_loader->image();
    if (image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const CompareViewport &viewport = m_viewport.value();
    const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * viewport.scale;
    const QPointF centre = QRectF(rect()).center() + viewport.offset;
    return {centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(), fitted.height()};
}

void ComparePhotoStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    const QImage &image = m_loader->image();
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_viewport.value().paintsSmooth());
        painter.drawImage(pictureRect(), image);
        return;
    }
    if (m_loader->isLoading())
        return; // the busy indicator shows
    // Reached only with no picture and no load under way: before the first path, or after a decode
    // that gave nothing.
    const QPixmap symbol = ui::symbolPixmap(QStringLiteral("photo"), kPlaceholderSymbolSize, ui::color::secondary(),
                                            devicePixelRatioF());
    // The pixmap's size counts device pixels, so it is divided by the ratio before centring: 68
    // pixels at ratio 2 cover 34 points.
    const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QRectF(QRectF(rect()).center() - QPointF(logical.width() / 2, logical.height() / 2), logical),
                       symbol, QRectF(symbol.rect()));
}

void ComparePhotoStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->height()) / 2);
    updateOneToOneScale();
}

// Only the stage built to report the scale gets past the first check; two pictures of different
// sizes would otherwise overwrite each other's value in the shared viewport. An unchanged result
// makes setValue return without a signal.
void ComparePhotoStage::updateOneToOneScale()
{
    if (!m_reportsOneToOneScale || m_loader->image().isNull())
        return;
    CompareViewport viewport = m_viewport.value();
    viewport.oneToOneScale = oneToOneScaleFor(QSizeF(size()), QSizeF(m_loader->image().size()), viewport.oneToOneScale);
    m_viewport.setValue(viewport);
}

void ComparePhotoStage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressPosition = event->position();
    event->accept();
    Q_EMIT pressed();
}

void ComparePhotoStage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Counted from the press and not from the previous move, so the offset is always the anchor
    // plus the whole way and no error adds up.
    const QPointF translation = event->position() - m_pressPosition;
    // Once a drag has begun the threshold no longer applies, so the picture can be moved back to
    // where it started. A first move of (6, 8) measures exactly 10 and already pans.
    if (!m_isDragging && std::hypot(translation.x(), translation.y()) < kDragThreshold)
        return;
    // Panning only makes sense above fit, where the picture is larger than its stage.
    CompareViewport viewport = m_viewport.value();
    if (viewport.scale <= 1.0)
        return;
    if (!m_isDragging) {
        m_isDragging = true;
        m_dragAnchor = viewport.offset;
    }
    viewport.offset = m_dragAnchor + translation;
    m_viewport.setValue(viewport);
}

void ComparePhotoStage::mouseReleaseEvent(QMouseEvent *event)
{
    // Kept before the flags are cleared, since the choice below still depends on it.
    const bool wasDragging = m_isDragging;
    m_pressed = false;
    m_isDragging = false;
    if (wasDragging)
        event->accept();
    else
        QWidget::mouseReleaseEvent(event); // a plain click goes on to the comparison
}

void ComparePhotoStage::wheelEvent(QWheelEvent *event)
{
    // A wheel turn without Ctrl goes to the base class, which ignores it, so a scrolling parent
    // can use it.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0)
        return QWidget::wheelEvent(event);
    const CompareViewport &viewport = m_viewport.value();
    // Only the sign of the turn counts: one event is one zoom step, however far the wheel moved.
    m_viewport.setValue(event->angleDelta().y() > 0 ? viewport.zoomedIn() : viewport.zoomedOut());
    event->accept();
}

bool ComparePhotoStage::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        handleGesture(static_cast<QGestureEvent *>(event));
        return true;
    }
    return QWidget::event(event);
}

void ComparePhotoStage::handleGesture(QGestureEvent *event)
{
    auto *pinch = static_cast<QPinchGesture *>(event->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    event->accept(pinch);
    // The scale reached so far stays, even on a cancel; clearing the flag makes the next pinch
    // take a fresh anchor.
    if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
        m_isMagnifying = false;
        return;
    }
    if (!(pinch->changeFlags() & QPinchGesture::ScaleFactorChanged))
        return;
    if (!m_isMagnifying) {
        m_isMagnifying = true;
        m_magnifyAnchor = m_viewport.value().scale;
    }
    // The total factor counts from the start of the gesture, so it multiplies the anchor and not
    // the current scale, which would compound. From scale 2, totals of 1.1 and then 1.2 give 2.2
    // and then 2.4.
    m_viewport.setValue(m_viewport.value().scaledTo(m_magnifyAnchor * pinch->totalScaleFactor()));
}

} // namespace vellomar::duplicates

/*
 * Paints a picture, a placeholder symbol or only the background, and leaves the rest to two
 * children, the busy indicator and the content widget. Content comes before the image, the image
 * before loading, and loading before the symbol; refreshChildren() and paintEvent() both follow
 * this order, so a change to one must be matched in the other. A turn is held twice: m_turns
 * changes at once and picks the layout frame, while m_shownAngle follows through the animation and
 * only rotates what is drawn.
 */
#include "previews/FittedPictureBox.h"

#include "previews/BusyIndicator.h"
#include "previews/FittedImageGeometry.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVariantAnimation>

namespace vellomar::previews {
namespace {

constexpr double kCornerRadius = 12;
constexpr int kPlaceholderSymbol = 40;

} // namespace

FittedPictureBox::FittedPictureBox(QWidget *parent) : QWidget(parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("fittedImagePreview"));
    m_busy = makeBusyIndicator(this);
    m_busy->hide();
    m_turnAnimation = new QVariantAnimation(this);
    m_turnAnimation->setDuration(150);
    m_turnAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_turnAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownAngle = value.toDouble();
        update();
    });
}

void FittedPictureBox::setImage(const QImage &image)
{
    m_image = image;
    refreshChildren();
    update();
}

void FittedPictureBox::setLoading(bool loading)
{
    m_loading = loading;
    refreshChildren();
    update();
}

void FittedPictureBox::setRotationTurns(int turns)
{
    if (turns == m_turns)
        return;
    m_turns = turns;
    m_turnAnimation->stop();
    // Starting from the angle on screen, not the last target, lets a turn made in mid-animation
    // continue without a jump.
    m_turnAnimation->setStartValue(m_shownAngle);
    m_turnAnimation->setEndValue(rotationDegrees(turns));
    m_turnAnimation->start();
    // Shown at its end angle when animations cannot run (hidden box, no event loop).
    if (!isVisible()) {
        m_turnAnimation->stop();
        m_shownAngle = rotationDegrees(turns);
    }
    update();
}

void FittedPictureBox::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // The box owns its content, so the widget set before is destroyed here and pointers to it
    // become invalid.
    delete m_content;
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        m_content->setGeometry(rect());
        m_content->show();
    }
    refreshChildren();
    update();
}

void FittedPictureBox::refreshChildren()
{
    m_busy->setVisible(!m_content && m_image.isNull() && m_loading);
    m_busy->move((width() - m_busy->width()) / 2, (height() - m_busy->sizeHint().height()) / 2);
}

void FittedPictureBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    refreshChildren();
}

void FittedPictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, ui::color::panelBackground());

    if (!m_content) {
        painter.save();
        painter.setClipPath(shape);
        if (!m_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Laid out unturned in the exchanged frame, then turned about the centre, so after
            // an odd number of turns it fills the box of the turned size.
            QSizeF laidOut = box.size();
            // The test against 0 also catches negative turns, as -1 % 2 is -1. In a 300 by 200 box
            // one turn lays the image out as 200 by 300 from (-100, -150), and the rotation makes
            // it cover 300 by 200. The image is stretched to this frame, so its proportions are
            // kept only if the box has them.
            if (m_turns % 2 != 0)
                laidOut.transpose();
            painter.translate(box.center());
            painter.rotate(m_shownAngle);
            painter.drawImage(QRectF(QPointF(-laidOut.width() / 2, -laidOut.height() / 2), laidOut), m_image);
        } else if (!m_loading) {
            const QPixmap symbol = ui::symbolPixmap(QStringLiteral("photo"), kPlaceholderSymbol, ui::color::secondary(),
                                                    devicePixelRatioF());
            const QSizeF size = symbol.deviceIndependentSize();
            painter.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), symbol);
        }
        painter.restore();
    }

    painter.setPen(QPen(ui::color::subtleFill(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the half-pixel inset keeps the whole line inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace vellomar::previews

#include "ui/RoundedPanel.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace vellomar::ui {

RoundedPanel::RoundedPanel(double cornerRadius, QWidget *parent) : QWidget(parent), m_cornerRadius(cornerRadius) {}

void RoundedPanel::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void RoundedPanel::setStrokeColor(const QColor &color)
{
    m_stroke = color;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    const QColor stroke = m_stroke.isValid() ? m_stroke : color::subtleFill();
    const QColor fill = m_fill.isValid() ? m_fill : color::panelBackground();
    if (stroke.alpha() == 0 && fill.alpha() == 0)
        return;
    // Antialiased shapes taller than a few dozen pixels are filled span by span on Qt's
    // worker threads, which costs a scrolling list of cards more than the rest of a frame; the
    // shape is drawn once per size and colour and then copied as it is.
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("vellomar-panel|%1x%2@%3|%4|%5|%6")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(m_cornerRadius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(stroke.rgba(), 0, 16);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter shapePainter(&picture);
        shapePainter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so the 1-pixel stroke lies inside the edge.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shapePainter.setPen(QPen(stroke, 1.0));
        shapePainter.setBrush(fill);
        shapePainter.drawRoundedRect(shape, m_cornerRadius, m_cornerRadius);
        shapePainter.end();
        QPixmapCache::insert(key, picture);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
}

SymbolTile::SymbolTile(const QString &symbolName, int frameSize, int symbolSize, const QColor &symbolColor,
                       const QColor &background, double cornerRadius, QWidget *parent)
    : QWidget(parent),
      m_symbolName(symbolName),
      m_symbolSize(symbolSize),
      m_symbolColor(symbolColor),
      m_background(background),
      m_cornerRadius(cornerRadius)
{
    setFixedSize(frameSize, frameSize);
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    if (m_cornerRadius < 0)
        painter.drawEllipse(rect());
    else
        painter.drawRoundedRect(rect(), m_cornerRadius, m_cornerRadius);
    const QPixmap symbol = symbolPixmap(m_symbolName, m_symbolSize, m_symbolColor, devicePixelRatioF());
    const QRect target((width() - m_symbolSize) / 2, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize);
    painter.drawPixmap(target, symbol);
}

} // namespace vellomar::ui

#include "ui/RoundedPanel.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-pixel stroke lies inside the edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_stroke.isValid() ? m_stroke : color::subtleFill(), 1.0));
    painter.setBrush(m_fill.isValid() ? m_fill : color::panelBackground());
    painter.drawRoundedRect(shape, m_cornerRadius, m_cornerRadius);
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

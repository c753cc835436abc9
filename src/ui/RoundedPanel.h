#pragma once

#include <QColor>
#include <QWidget>

namespace vellomar::ui {

// A plain container drawn as a rounded rectangle: filled, and stroked 1 pixel inside its
// edge. Shared by the tiles and banners; children are laid out by the caller.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(double cornerRadius, QWidget *parent = nullptr);

    // Unset colours follow the theme (panel background, subtle fill) at paint time.
    void setFillColor(const QColor &color);
    void setStrokeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_cornerRadius;
    QColor m_fill;
    QColor m_stroke;
};

// A fixed-size square showing one symbol centred on a rounded rectangle or a circle.
class SymbolTile final : public QWidget {
    Q_OBJECT
public:
    // A negative corner radius draws a circle.
    SymbolTile(const QString &symbolName, int frameSize, int symbolSize, const QColor &symbolColor,
               const QColor &background, double cornerRadius, QWidget *parent = nullptr);

    [[nodiscard]] const QString &symbolName() const { return m_symbolName; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    int m_symbolSize;
    QColor m_symbolColor;
    QColor m_background;
    double m_cornerRadius;
};

} // namespace vellomar::ui

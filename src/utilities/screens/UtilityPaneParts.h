#pragma once

#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QString>

#include <cstdint>

class QLabel;
class QVBoxLayout;
class QWidget;

// Pieces the result panes of the Utilities screen share. Main thread only.
namespace vellomar::utilities {

enum class Tone { primary, secondary, tertiary };

// A label in a text style and tone; `wraps` lets it take as many lines as it needs.
[[nodiscard]] QLabel *makeText(const QString &text, ui::TextStyle style, Tone tone = Tone::primary, bool wraps = false,
                               QFont::Weight weight = QFont::Normal);
// A byte figure with tabular digits in the secondary tone.
[[nodiscard]] QLabel *makeByteFigure(int64_t bytes, ui::TextStyle style);

// A result card: rounded 16, filled with the panel background, padded 16, its content in a
// leading-aligned column with `spacing`.
class UtilityCard final : public ui::RoundedPanel {
    Q_OBJECT
public:
    UtilityCard(const QString &identifier, int spacing, QWidget *parent = nullptr);
    [[nodiscard]] QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};

// A flat button whose whole rectangle reacts: it hosts a layout of labels (which let clicks
// through), shows a light fill under the pointer and a focus ring when focused by keyboard.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget *parent = nullptr);
    // Makes every label inside let clicks through to the row; call after filling it.
    void passClicksThroughChildren();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The shape under the content; rows draw nothing but the hover fill.
    virtual void paintBackground(QPainter &painter, bool hovered);

private:
    bool m_hovered = false;
};

// The selection mark of a row: "checkmark.circle.fill" in the accent colour when selected,
// else "circle" in the secondary colour.
[[nodiscard]] QPixmap selectionMark(bool selected, int size, qreal devicePixelRatio);

} // namespace vellomar::utilities

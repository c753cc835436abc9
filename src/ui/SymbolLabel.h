#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace vellomar::ui {

// A symbol followed by a title, like a labelled icon: used for kind headings, the keeper
// badge and the "By type" rows. The symbol is drawn in `color` at the text's height.
// Main thread only.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, const QString &title, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SymbolLabel)

    void setSymbol(const QString &symbol);
    void setTitle(const QString &title);
    void setColor(const QColor &color);
    void setTextFont(const QFont &font);

    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString title() const;

private:
    void refreshIcon();

    QString m_symbol;
    QColor m_color;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
};

} // namespace vellomar::ui

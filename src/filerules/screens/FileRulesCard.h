#pragma once

#include "ui/RoundedPanel.h"

#include <QString>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace vellomar::filerules::screens {

// The rounded panel of the File screen: a card (radius 14, padding 14, spacing 12) or a list
// row (radius 12, padding 12, spacing 8), its content stacked at the leading edge.
class FileRulesCard : public ui::RoundedPanel {
    Q_OBJECT
public:
    enum class Style { card, row };
    explicit FileRulesCard(Style style, QWidget *parent = nullptr);

    [[nodiscard]] QVBoxLayout *content() const { return m_content; }

private:
    QVBoxLayout *m_content;
};

// A switch or check box with its identifier and label; keyboard focus by tab.
[[nodiscard]] QCheckBox *makeToggle(const QString &text, const QString &id, QWidget *parent);
// A wrapping caption line in the secondary colour.
[[nodiscard]] QLabel *makeCaption(const QString &text, QWidget *parent, bool smaller = false);
// The "headline" title of a card or section.
[[nodiscard]] QLabel *makeHeadline(const QString &text, QWidget *parent);
// Sets a check box without sending its toggled signal (a redraw, not a user action).
void showChecked(QCheckBox *toggle, bool checked);

} // namespace vellomar::filerules::screens

#include "filerules/screens/FileRulesCard.h"

#include "ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

FileRulesCard::FileRulesCard(Style style, QWidget *parent)
    : ui::RoundedPanel(style == Style::card ? 14.0 : 12.0, parent), m_content(new QVBoxLayout(this))
{
    const int padding = style == Style::card ? 14 : 12;
    m_content->setContentsMargins(padding, padding, padding, padding);
    m_content->setSpacing(style == Style::card ? 12 : 8);
    // No alignment on the layout: an aligned layout takes its preferred size rather than the
    // card's, which let content run past the card's edge. The height follows the wrapped
    // texts at the card's real width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QCheckBox *makeToggle(const QString &text, const QString &id, QWidget *parent)
{
    auto *toggle = new QCheckBox(text, parent);
    toggle->setObjectName(id);
    toggle->setAccessibleName(text);
    toggle->setFocusPolicy(Qt::StrongFocus);
    return toggle;
}

QLabel *makeCaption(const QString &text, QWidget *parent, bool smaller)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(smaller ? ui::TextStyle::caption2 : ui::TextStyle::caption));
    label->setWordWrap(true);
    ui::applySecondaryColor(label);
    return label;
}

QLabel *makeHeadline(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(ui::TextStyle::headline));
    return label;
}

void showChecked(QCheckBox *toggle, bool checked)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(checked);
}

} // namespace vellomar::filerules::screens

/*
 * Shows one figure as a symbol tile with a value above its title, on the rounded panel its base
 * class paints. The labels hold the texts, and title() and value() read them back from there.
 */
#include "ui/StatPill.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vellomar::ui {

StatPill::StatPill(const QString &title, const QString &value, const QString &systemImage, QWidget *parent)
    : RoundedPanel(14, parent), m_value(new QLabel(value, this)), m_title(new QLabel(title, this))
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(14, 12, 14, 12);

    // The 14-pixel symbol sits centred in the 28-pixel tile, 7 pixels from each edge; a radius of
    // 8 gives rounded corners, where a negative one would give a circle.
    auto *tile = new SymbolTile(systemImage, 28, 14, color::appAccent(), color::withOpacity(color::appAccent(), 0.12), 8,
                                this);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_value->setObjectName(QStringLiteral("statPillValue"));
    m_value->setFont(textStyleFont(TextStyle::headline));
    m_title->setObjectName(QStringLiteral("statPillTitle"));
    m_title->setFont(textStyleFont(TextStyle::caption));
    applySecondaryColor(m_title);
    column->addWidget(m_value);
    column->addWidget(m_title);
    row->addLayout(column);
    // Absorbs extra width, so the tile and texts stay together at the left when the pill is
    // stretched.
    row->addStretch(1);
    // A tile keeps its own height; rows of pills share the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString StatPill::title() const
{
    return m_title->text();
}

QString StatPill::value() const
{
    return m_value->text();
}

} // namespace vellomar::ui

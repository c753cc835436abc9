/*
 * Draws one candidate of an items list and the words for its date. The row copies what it needs
 * from the item when built, and later changes reach it only through setSelected and setBusy. A
 * click on the mark is passed to the callback it was given; the new selection comes back from
 * outside through setSelected.
 */
#include "utilities/screens/UtilityItemRow.h"

#include "platform/DateTimeText.h"
#include "ui/ElidedLabel.h"
#include "utilities/screens/UtilityPaneParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomar::utilities {
namespace {

QString dateLine(const QString &prefix, const QDateTime &date)
{
    return prefix + platform::abbreviatedDateTimeText(date);
}

} // namespace

// The word in front follows the date really used. Sorted by creation date, an item with just a
// modification date reads "Modified …" and not "Created …".
QString itemDateText(const UtilityItem &item, UtilityListQuery::SortKey sortKey)
{
    const QString created = QStringLiteral("Created ");
    const QString modified = QStringLiteral("Modified ");
    if (sortKey == UtilityListQuery::SortKey::created) {
        if (item.createdAt)
            return dateLine(created, *item.createdAt);
        if (item.modifiedAt)
            return dateLine(modified, *item.modifiedAt);
        return {};
    }
    if (item.modifiedAt)
        return dateLine(modified, *item.modifiedAt);
    if (item.createdAt)
        return dateLine(created, *item.createdAt);
    return {};
}

// `toggle` must hold a function, as the click calls it unchecked. The sort key is used here and
// not stored, so another sort order needs a new row; UtilityItemsList makes the key part of its
// content key for that reason.
UtilityItemRow::UtilityItemRow(const UtilityItem &item, UtilityListQuery::SortKey sortKey, std::function<void()> toggle,
                               QWidget *parent)
    : QWidget(parent), m_path(item.path), m_toggle(new QToolButton(this))
{
    setObjectName(QStringLiteral("utilityItemRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);

    m_toggle->setObjectName(QStringLiteral("utilityItemToggle"));
    m_toggle->setAutoRaise(true);
    // Only the mark shows; the keyboard focus draws an accent outline.
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; }"
                                           "QToolButton:focus { border: 1px solid %1; border-radius: 4px; }")
                                .arg(ui::cssColor(ui::color::appAccent())));
    m_toggle->setCheckable(true);
    m_toggle->setAccessibleName(item.name());
    m_toggle->setIconSize(QSize(16, 16));
    connect(m_toggle, &QToolButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    layout->addWidget(m_toggle, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ui::ElidedLabel;
    name->setFullText(item.name());
    texts->addWidget(name);
    // An item without detail or dates gets no label for them, so its row is shorter instead of
    // showing blank lines.
    if (!item.detail.isEmpty()) {
        QLabel *detail = makeText(item.detail, ui::TextStyle::caption2);
        QPalette palette = detail->palette();
        // Orange marks the critical risk, in the same shade as the heading of that section; other
        // items take the accent colour.
        palette.setColor(QPalette::WindowText, item.junkRisk == JunkRisk::critical
                                                   ? ui::color::withOpacity(QColor(255, 149, 0), 0.95)
                                                   : ui::color::withOpacity(ui::color::appAccent(), 0.9));
        detail->setPalette(palette);
        texts->addWidget(detail);
    }
    if (const QString dates = itemDateText(item, sortKey); !dates.isEmpty()) {
        QLabel *date = makeText(dates, ui::TextStyle::caption2, Tone::secondary);
        date->setObjectName(QStringLiteral("utilityItemDate"));
        texts->addWidget(date);
    }
    auto *path = new ui::ElidedLabel;
    path->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    QPalette palette = path->palette();
    palette.setColor(QPalette::WindowText, ui::color::withOpacity(ui::color::primary(), 0.35));
    path->setPalette(palette);
    path->setFullText(item.path);
    texts->addWidget(path);
    layout->addLayout(texts, 1);
    layout->addWidget(makeByteFigure(item.byteSize, ui::TextStyle::caption), 0, Qt::AlignTop);

    m_selected = !item.isSelected; // so the first call draws the mark
    setSelected(item.isSelected);
}

// Draws the mark only on a change, so a refresh that goes over all rows costs little for those
// that stayed the same.
void UtilityItemRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    m_toggle->setChecked(selected);
    // The mark is drawn for the pixel ratio the row has at this moment, to stay sharp on dense
    // screens.
    m_toggle->setIcon(QIcon(selectionMark(selected, 16, devicePixelRatioF())));
}

void UtilityItemRow::setBusy(bool busy)
{
    // Only the toggle is blocked; the texts stay readable during a run.
    m_toggle->setEnabled(!busy);
}

} // namespace vellomar::utilities

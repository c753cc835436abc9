/*
 * Shows one group of duplicate files as a card with a heading, a row per file and a button for the
 * whole group. Positions are reckoned by hand, so the card's height follows from the number of
 * files once the fixed parts have been measured. Only files inside the visible band, or whose row
 * holds the focus, are given a row widget; widgets no longer needed wait hidden in a pool. New
 * groups, band changes and resizes all lead to placeRows, the one place that binds widgets to
 * files. Clicks leave through the callbacks in Actions, which may be empty.
 */
#include "duplicates/DuplicateGroupCard.h"

#include "duplicates/DuplicateItemRow.h"
#include "duplicates/ScreenParts.h"
#include "platform/ByteCountText.h"
#include "ui/Accessibility.h"
#include "ui/KindPresentation.h"
#include "ui/SymbolIcons.h"
#include "ui/SymbolLabel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace vellomar::duplicates {

namespace {

constexpr int kMargin = 16;
constexpr int kPartSpacing = 14;
constexpr int kRowSpacing = 8;

int64_t reclaimableBytes(const core::DuplicateGroup &group)
{
    int64_t total = 0;
    // A card can be built on an empty group, as heightFor does, so 0 comes back before extras() is
    // asked.
    if (group.items.isEmpty())
        return total;
    for (const core::MediaItem &item : group.extras())
        total += item.byteSize;
    return total;
}

// The heights of the card's fixed parts, the same for every card; taken from the first card
// built, since they follow the fonts and the style.
struct CardMetrics {
    int headerHeight = 0;
    int footerHeight = 0;
};

// The one instance all cards share. A headerHeight of 0 means not measured yet; once filled, the
// values are not taken again.
CardMetrics &metrics()
{
    static CardMetrics shared;
    return shared;
}

// Gaps lie between rows only, so three rows of height 60 take 180 + 16 = 196. The check for zero
// keeps an empty group from coming out at minus one gap.
int rowsHeight(qsizetype count)
{
    if (count <= 0)
        return 0;
    return static_cast<int>(count) * DuplicateItemRow::fixedHeight() + static_cast<int>(count - 1) * kRowSpacing;
}

} // namespace

DuplicateGroupCard::DuplicateGroupCard(const core::DuplicateGroup &group, bool isExact, Actions actions,
                                       QWidget *parent)
    : ui::RoundedPanel(16, parent), m_isExact(isExact), m_actions(std::move(actions))
{
    const QString identifier = isExact ? QStringLiteral("exactGroupCard") : QStringLiteral("reviewGroupCard");
    ui::setAccessibilityIdentifier(this, identifier);

    m_kindLabel = new ui::SymbolLabel(ui::kindSymbol(group.kind), ui::kindTitle(group.kind), this);
    m_kindLabel->setObjectName(QStringLiteral("groupCardKind"));
    QFont kindFont = ui::textStyleFont(ui::TextStyle::subheadline);
    kindFont.setWeight(QFont::DemiBold);
    m_kindLabel->setTextFont(kindFont);
    m_kindLabel->setColor(ui::color::appAccent());
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("groupCardSummary"));
    m_summary->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::applySecondaryColor(m_summary);

    // The rows sit at fixed places in their own area, so the card's height never waits for a
    // layout pass and a list can reckon it from the number of files.
    m_rowsArea = new QWidget(this);
    m_rowsArea->setObjectName(QStringLiteral("groupCardRows"));

    m_groupButton = new QPushButton(isExact ? QStringLiteral("Quarantine duplicates")
                                            : QStringLiteral("Keep selected, quarantine rest"),
                                    this);
    ui::setAccessibilityIdentifier(m_groupButton, QStringLiteral("quarantineDuplicatesButton"));
    m_groupButton->setIcon(ui::symbolPixmap(QStringLiteral("archivebox"), 16, Qt::white, devicePixelRatioF()));
    styleProminentButton(m_groupButton);
    connect(m_groupButton, &QPushButton::clicked, this, [this] {
        if (m_actions.onQuarantineExtras)
            m_actions.onQuarantineExtras();
    });

    CardMetrics &shared = metrics();
    // The heights must be stored before setGroup runs. That calls heightFor, which builds a probe
    // card while headerHeight is 0, and the probe would build another one without end. The fonts
    // and the icon are set earlier because the size hints depend on them.
    if (shared.headerHeight == 0) {
        shared.headerHeight = std::max(m_kindLabel->sizeHint().height(), m_summary->sizeHint().height());
        shared.footerHeight = m_groupButton->sizeHint().height();
    }
    setGroup(group);
}

// With a header of 20, a footer of 30 and two rows of height 60 this gives 16 + 20 + 14 + 128 + 14
// + 30 + 16 = 238. An empty group keeps both part spacings. placeRows stacks the parts with the
// same sums, so the two must change together.
int DuplicateGroupCard::heightFor(qsizetype itemCount)
{
    if (metrics().headerHeight == 0) {
        // Measured once on a card that is thrown away again.
        DuplicateGroupCard probe(core::DuplicateGroup{}, true, {});
    }
    const CardMetrics &shared = metrics();
    return kMargin + shared.headerHeight + kPartSpacing + rowsHeight(itemCount) + kPartSpacing + shared.footerHeight
        + kMargin;
}

QSize DuplicateGroupCard::sizeHint() const
{
    return {480, heightFor(m_group.items.size())};
}

QString DuplicateGroupCard::summaryText(const core::DuplicateGroup &group)
{
    // The count covers all files of the group, the bytes only its extras.
    return QStringLiteral("%1 files \u00B7 %2 reclaimable")
        .arg(group.items.size())
        .arg(platform::formatByteCount(reclaimableBytes(group)));
}

void DuplicateGroupCard::setGroup(const core::DuplicateGroup &group)
{
    // A focused button that goes away (the "Keep this" of the new keeper, the row of a file
    // that left) would hand focus to the next widget in the window, and a scroll area would
    // scroll to it. The focus waits on the group button meanwhile and returns if it can.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusInRows = focused && m_rowsArea->isAncestorOf(focused);
    if (focusInRows)
        m_groupButton->setFocus(Qt::OtherFocusReason);

    m_group = group;
    m_kindLabel->setSymbol(ui::kindSymbol(group.kind));
    m_kindLabel->setTitle(ui::kindTitle(group.kind));
    m_summary->setText(summaryText(group));
    setFixedHeight(heightFor(group.items.size()));
    // Called directly because a new group with as many files as the old one leaves the height
    // alone and brings no resize event.
    placeRows();

    // The pointer is null if the widget was destroyed meanwhile. isVisibleTo asks whether it would
    // show along with the card, so a button in a row that was hidden does not get the focus back,
    // while a card on a hidden page still passes.
    if (focusInRows && focused && focused->isVisibleTo(this))
        focused->setFocus(Qt::OtherFocusReason);
}

// Both edges are in the card's own coordinates, from its top. An unchanged band returns early and
// spares the pass over all files.
void DuplicateGroupCard::setVisibleBand(int top, int bottom)
{
    if (top == m_bandTop && bottom == m_bandBottom)
        return;
    m_bandTop = top;
    m_bandBottom = bottom;
    placeRows();
}

// The connections are made once per widget and read row->item() at the click, so a reused row
// reports the file it shows now and not the one it was built for.
DuplicateItemRow *DuplicateGroupCard::takeSpareRow()
{
    if (!m_spareRows.isEmpty())
        return m_spareRows.takeLast();
    auto *row = new DuplicateItemRow(m_rowsArea);
    connect(row, &DuplicateItemRow::keepClicked, this, [this, row] {
        if (m_actions.onKeep)
            m_actions.onKeep(row->item().id);
    });
    connect(row, &DuplicateItemRow::quarantineClicked, this, [this, row] {
        if (m_actions.onQuarantineOne)
            m_actions.onQuarantineOne(row->item());
    });
    return row;
}

void DuplicateGroupCard::placeRows()
{
    const CardMetrics &shared = metrics();
    const int width = std::max(0, this->width() - 2 * kMargin);
    const int rowsTop = kMargin + shared.headerHeight + kPartSpacing;
    const int rowsTotal = rowsHeight(m_group.items.size());
    m_kindLabel->setGeometry(kMargin, kMargin, std::min(m_kindLabel->sizeHint().width(), width), shared.headerHeight);
    const int summaryLeft = kMargin + m_kindLabel->width() + 8;
    // The summary gets the width the kind label leaves, and none on a card too narrow for both.
    m_summary->setGeometry(summaryLeft, kMargin, std::max(0, kMargin + width - summaryLeft), shared.headerHeight);
    m_rowsArea->setGeometry(kMargin, rowsTop, width, rowsTotal);
    const QSize buttonSize = m_groupButton->sizeHint();
    m_groupButton->setGeometry(kMargin + width - buttonSize.width(), rowsTop + rowsTotal + kPartSpacing,
                               buttonSize.width(), shared.footerHeight);

    // The badge follows keeper(), the same member the quarantine actions keep, so a stale
    // keeper id never leaves the card without a keeper while the actions still keep one.
    const QUuid keeperID = m_group.items.isEmpty() ? QUuid() : m_group.keeper().id;
    const QWidget *focused = QApplication::focusWidget();
    const int pitch = DuplicateItemRow::fixedHeight() + kRowSpacing;
    QHash<QUuid, DuplicateItemRow *> previous;
    // m_rows is refilled from empty, keyed by file id. Files that stay keep their widget, and what
    // is left in `previous` after the loop has no file to show.
    previous.swap(m_rows);
    for (qsizetype i = 0; i < m_group.items.size(); ++i) {
        const core::MediaItem &item = m_group.items.at(i);
        const int top = rowsTop + static_cast<int>(i) * pitch;
        DuplicateItemRow *row = previous.take(item.id);
        // Touching the band is not enough: a row of height 60 at 100 ends at 160, so a band
        // starting at 160 leaves it out and one starting at 159 takes it in.
        const bool inBand = top < m_bandBottom && top + DuplicateItemRow::fixedHeight() > m_bandTop;
        // Hiding a row with the focus inside would push the focus to another widget, so such a row
        // stays placed outside the band.
        const bool holdsFocus = row && focused && row->isAncestorOf(focused);
        if (!inBand && !holdsFocus) {
            // Handed back so that the last loop retires it; it can serve another file from the
            // next pass on.
            if (row)
                previous.insert(item.id, row);
            continue;
        }
        if (!row)
            row = takeSpareRow();
        // Kept rows are set again as well, since the keeper may have changed while the file did
        // not.
        row->setItem(item, item.id == keeperID);
        // Rows are children of the rows area, so the area's own top is taken off.
        row->setGeometry(0, top - rowsTop, width, DuplicateItemRow::fixedHeight());
        row->show();
        m_rows.insert(item.id, row);
    }
    for (DuplicateItemRow *row : std::as_const(previous)) {
        row->hide();
        m_spareRows.append(row);
    }
}

QList<QWidget *> DuplicateGroupCard::focusChain() const
{
    QList<std::pair<int, DuplicateItemRow *>> rows;
    // The hash has no useful order, so the rows are sorted by their position on screen. Files
    // without a widget are missing from the chain, which therefore holds only until the rows are
    // next placed.
    for (DuplicateItemRow *row : m_rows)
        rows.append({row->y(), row});
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> chain;
    for (const auto &entry : std::as_const(rows))
        chain += entry.second->focusChain();
    chain.append(m_groupButton);
    return chain;
}

void DuplicateGroupCard::resizeEvent(QResizeEvent *event)
{
    ui::RoundedPanel::resizeEvent(event);
    // No layout manages the children, so a new width reaches them only through this call.
    placeRows();
}

} // namespace vellomar::duplicates

#include "duplicates/DuplicateGroupCard.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "platform/ByteCountText.h"
#include "duplicates/DuplicateItemRow.h"
#include "ui/KindPresentation.h"
#include "duplicates/ScreenParts.h"
#include "ui/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::duplicates {

namespace {

int64_t reclaimableBytes(const core::DuplicateGroup &group)
{
    int64_t total = 0;
    if (group.items.isEmpty())
        return total;
    for (const core::MediaItem &item : group.extras())
        total += item.byteSize;
    return total;
}

} // namespace

DuplicateGroupCard::DuplicateGroupCard(const core::DuplicateGroup &group, bool isExact, Actions actions,
                                       QWidget *parent)
    : ui::RoundedPanel(16, parent), m_isExact(isExact), m_actions(std::move(actions))
{
    const QString identifier = isExact ? QStringLiteral("exactGroupCard") : QStringLiteral("reviewGroupCard");
    ui::setAccessibilityIdentifier(this, identifier);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto *header = new QHBoxLayout;
    m_kindLabel = new ui::SymbolLabel(ui::kindSymbol(group.kind), ui::kindTitle(group.kind), this);
    m_kindLabel->setObjectName(QStringLiteral("groupCardKind"));
    QFont kindFont = ui::textStyleFont(ui::TextStyle::subheadline);
    kindFont.setWeight(QFont::DemiBold);
    m_kindLabel->setTextFont(kindFont);
    m_kindLabel->setColor(ui::color::appAccent());
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("groupCardSummary"));
    m_summary->setFont(ui::textStyleFont(ui::TextStyle::caption));
    {
        QPalette palette = m_summary->palette();
        palette.setColor(QPalette::WindowText, ui::color::secondary());
        m_summary->setPalette(palette);
    }
    header->addWidget(m_kindLabel, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_summary, 0, Qt::AlignBaseline);
    layout->addLayout(header);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(8);
    layout->addLayout(m_rowsLayout);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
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
    footer->addWidget(m_groupButton);
    layout->addLayout(footer);

    setGroup(group);
}

QString DuplicateGroupCard::summaryText(const core::DuplicateGroup &group)
{
    return QStringLiteral("%1 files \u00B7 %2 reclaimable")
        .arg(group.items.size())
        .arg(platform::formatByteCount(reclaimableBytes(group)));
}

void DuplicateGroupCard::setGroup(const core::DuplicateGroup &group)
{
    m_group = group;
    m_kindLabel->setSymbol(ui::kindSymbol(group.kind));
    m_kindLabel->setTitle(ui::kindTitle(group.kind));
    m_summary->setText(summaryText(group));

    // The badge follows keeper(), the same member the quarantine actions keep, so a stale
    // keeper id never leaves the card without a keeper while the actions still keep one.
    const QUuid keeperID = group.items.isEmpty() ? QUuid() : group.keeper().id;

    QHash<QUuid, DuplicateItemRow *> previous;
    previous.swap(m_rows);
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (const core::MediaItem &item : group.items) {
        DuplicateItemRow *row = previous.take(item.id);
        if (!row) {
            row = new DuplicateItemRow(this);
            const QUuid itemID = item.id;
            connect(row, &DuplicateItemRow::keepClicked, this, [this, itemID] {
                if (m_actions.onKeep)
                    m_actions.onKeep(itemID);
            });
            connect(row, &DuplicateItemRow::quarantineClicked, this, [this, row] {
                if (m_actions.onQuarantineOne)
                    m_actions.onQuarantineOne(row->item());
            });
        }
        row->setItem(item, item.id == keeperID);
        m_rowsLayout->addWidget(row);
        row->show();
        m_rows.insert(item.id, row);
    }
    // Deferred: a row can be dropped from inside its own button's click.
    for (DuplicateItemRow *row : std::as_const(previous)) {
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
}

} // namespace vellomar::duplicates

/*
 * Builds the Library screen once, then redraws it from AppState. The constructor lays out an empty
 * page and a scrolling overview, with the scan banner below both, then connects five AppState
 * signals to refresh. Each refresh reads the state, shows one of the two pages and hands the
 * values to the rebuild methods. Those compare the values with what they last showed and replace
 * their rows on a difference, so the remembered values must change together with the rows. Both
 * scan buttons call AppState, and the screen follows through the signals.
 */
#include "duplicates/LibraryView.h"

#include "platform/ByteCountText.h"
#include "ui/KindPresentation.h"
#include "duplicates/ScreenParts.h"
#include "ui/SymbolLabel.h"
#include "ui/Accessibility.h"
#include "state/AppState.h"
#include "ui/EmptyStateView.h"
#include "ui/RoundedPanel.h"
#include "duplicates/ScanProgressBanner.h"
#include "ui/SectionHelpSheet.h"
#include "ui/StatPill.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::duplicates {

namespace {

// Empties `layout` from the front until takeAt returns null. Expects a flat layout of widgets and
// stretches: the widgets of a nested layout would stay behind on their parent.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deferred and detached: the screen may be redrawing from inside a click.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting the item does not delete its widget,
        // so each needs its own release.
        delete item;
    }
}

QLabel *makeHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ui::textStyleFont(ui::TextStyle::headline));
    return label;
}

} // namespace

const QList<ui::SectionHelpTopic> &LibraryView::helpTopics()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<ui::SectionHelpTopic> topics = {
        {QStringLiteral("Scan folders"),
         QStringLiteral("Choose folders with photos, videos, or audio. Vellomar indexes them for duplicates.")},
        {QStringLiteral("Exact vs near"),
         QStringLiteral("Exact matches are byte-identical. Near matches look alike but aren\u2019t the same file.")},
        {QStringLiteral("What happens next"),
         QStringLiteral("Exact extras can auto-quarantine. Near matches wait in Review for your OK.")},
        {QStringLiteral("Safe by default"),
         QStringLiteral("Scanning never deletes. Quarantine holds files until you restore or empty them.")},
    };
    return topics;
}

// Counts in one pass over the library, then picks from the fixed kinds those with a count above
// zero. Two items of one kind and five of another give two pairs, in kind order even if the second
// kind came first. An empty library gives an empty list.
QList<std::pair<core::MediaKind, int>> LibraryView::kindCounts(const QList<core::MediaItem> &library)
{
    QMap<core::MediaKind, int> counts;
    for (const core::MediaItem &item : library)
        ++counts[item.kind];
    // Rows follow the fixed kind order, never the library's order.
    QList<std::pair<core::MediaKind, int>> result;
    // value() gives 0 for a kind that was not counted and, unlike operator[], adds no entry to the
    // map.
    for (core::MediaKind kind : core::kAllMediaKinds)
        if (counts.value(kind) > 0)
            result.append({kind, counts.value(kind)});
    return result;
}

LibraryView::LibraryView(app::AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    applyWindowBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Empty state.
    m_emptyPage = new QWidget(this);
    {
        auto *column = new QVBoxLayout(m_emptyPage);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addLayout(makeHelpRow(
            new ui::SectionHelpButton(QStringLiteral("libraryHelpButton"), [this] { showHelp(); }, m_emptyPage)));
        column->addWidget(new ui::EmptyStateView(
            QStringLiteral("square.on.square.dashed"), QStringLiteral("Vellomar"),
            QStringLiteral("Find duplicate photos, videos, and audio.\nExact matches can auto-quarantine. Near "
                           "matches wait for you."),
            QStringLiteral("Choose folders to scan"), [this] { m_state.chooseFoldersAndScan(); }, m_emptyPage));
    }
    // Both pages have stretch 1; as refresh hides one of them, the other gets all the height the
    // banner leaves.
    outer->addWidget(m_emptyPage, 1);

    // Overview.
    m_overview = new QScrollArea(this);
    m_overview->setObjectName(QStringLiteral("libraryOverview"));
    m_overview->setWidgetResizable(true);
    m_overview->setFrameShape(QFrame::NoFrame);
    m_overview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(m_overview);
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(makeScreenTitle(QStringLiteral("Library"), content));
    m_countLabel = makeScreenSubtitle(content);
    m_countLabel->setObjectName(QStringLiteral("libraryIndexedCount"));
    titles->addWidget(m_countLabel);
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(new ui::SectionHelpButton(QStringLiteral("libraryHelpButton"), [this] { showHelp(); }, content),
                      0, Qt::AlignVCenter);
    m_scanButton = new QPushButton(content);
    ui::setAccessibilityIdentifier(m_scanButton, QStringLiteral("scanFoldersButton"));
    m_scanButton->setIcon(ui::symbolPixmap(QStringLiteral("folder.badge.plus"), 16, Qt::white, devicePixelRatioF()));
    // The icon and the style are set before the measuring below, because the size hint depends on
    // them.
    styleProminentButton(m_scanButton);
    // As wide for "Scanning…" as for "Scan folders": its new title when a scan starts must not
    // move it, nor the help button beside it.
    int widest = 0;
    // "Scan folders" comes last, so the button is left with its idle title after the measuring.
    for (const QString &title : {QStringLiteral("Scanning\u2026"), QStringLiteral("Scan folders")}) {
        m_scanButton->setText(title);
        widest = std::max(widest, m_scanButton->sizeHint().width());
    }
    m_scanButton->setMinimumWidth(widest);
    connect(m_scanButton, &QPushButton::clicked, this, [this] { m_state.chooseFoldersAndScan(); });
    header->addWidget(m_scanButton, 0, Qt::AlignVCenter);
    sections->addLayout(header);

    m_pillsRow = new QWidget(content);
    m_pillsRow->setObjectName(QStringLiteral("libraryStatistics"));
    // rebuildPills gets this layout back from m_pillsRow and casts it to QHBoxLayout, so the type
    // here and the cast there must agree.
    auto *pills = new QHBoxLayout(m_pillsRow);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(12);
    sections->addWidget(m_pillsRow);

    m_foldersSection = new QWidget(content);
    m_foldersSection->setObjectName(QStringLiteral("libraryScannedFolders"));
    m_foldersLayout = new QVBoxLayout(m_foldersSection);
    m_foldersLayout->setContentsMargins(0, 0, 0, 0);
    m_foldersLayout->setSpacing(8);
    sections->addWidget(m_foldersSection);

    auto *kindsSection = new QWidget(content);
    kindsSection->setObjectName(QStringLiteral("libraryByType"));
    auto *kindsColumn = new QVBoxLayout(kindsSection);
    kindsColumn->setContentsMargins(0, 0, 0, 0);
    kindsColumn->setSpacing(10);
    kindsColumn->addWidget(makeHeading(QStringLiteral("By type"), kindsSection));
    // The rows get a layout of their own inside the column, so clearing them leaves the "By type"
    // heading in place.
    m_kindsLayout = new QVBoxLayout;
    m_kindsLayout->setSpacing(10);
    kindsColumn->addLayout(m_kindsLayout);
    sections->addWidget(kindsSection);
    // Takes the spare height, so the sections stay together at the top when the window is taller
    // than they are.
    sections->addStretch(1);

    m_overview->setWidget(content);
    outer->addWidget(m_overview, 1);

    // The banner comes with a scan started from the header, the sidebar or the menu: below
    // the overview it only shortens the view from below, where above it would push the
    // header and every row down from under the pointer (and back up when a scan fails).
    outer->addWidget(new duplicates::ScanProgressBanner(state, this));

    new ui::UITestProbe(QStringLiteral("libraryView"), this);

    // Scan progress ticks often and the banner follows it by itself; the overview redraws only
    // when what it shows changed.
    for (auto signal : {&app::AppState::libraryChanged, &app::AppState::exactGroupsChanged,
                        &app::AppState::reviewGroupsChanged, &app::AppState::scannedFoldersChanged,
                        &app::AppState::isScanningChanged})
        connect(&m_state, signal, this, &LibraryView::refresh);
    // Comes last: refresh uses the widgets made above, and the signals report later changes, not
    // the state as it is now.
    refresh();
}

bool LibraryView::isHelpShown() const
{
    // m_helpSheet is a QPointer, null before a sheet is set and again once that sheet is deleted,
    // so both cases count as not shown.
    return m_helpSheet && m_helpSheet->isVisible();
}

void LibraryView::showHelp()
{
    presentHelpSheet(m_helpSheet, this, QStringLiteral("How Library works"), helpTopics(), QStringLiteral("library"));
}

void LibraryView::refresh()
{
    const QList<core::MediaItem> &library = m_state.library();
    const bool scanning = m_state.isScanning();
    // A running scan counts as something to show: during the first scan the overview already
    // replaces the empty page and reads "0 media files indexed".
    const bool overviewShown = !library.isEmpty() || scanning;

    m_emptyPage->setVisible(!overviewShown);
    m_overview->setVisible(overviewShown);
    // The probe exists while the empty page is shown. Deleting it also sets the QPointer to null,
    // so a later return to the empty page makes a new one.
    if (!overviewShown && !m_emptyProbe)
        m_emptyProbe = new ui::UITestProbe(QStringLiteral("emptyLibrary"), this);
    else if (overviewShown && m_emptyProbe)
        delete m_emptyProbe;
    // The hidden overview keeps its rows together with the values remembered for them, so the
    // comparisons in the rebuild methods still hold when it is shown again.
    if (!overviewShown)
        return;

    m_countLabel->setText(QStringLiteral("%1 media files indexed").arg(library.size()));
    m_scanButton->setText(scanning ? QStringLiteral("Scanning\u2026") : QStringLiteral("Scan folders"));
    m_scanButton->setEnabled(!scanning);
    // The bytes of both lists are added: 300 in exact groups and 200 in review groups reach the
    // pill as 500.
    rebuildPills(int(m_state.exactGroups().size()), int(m_state.reviewGroups().size()),
                 m_state.exactReclaimableBytes() + m_state.reviewReclaimableBytes());
    rebuildFolders(m_state.scannedFolders());
    rebuildKinds(kindCounts(library));
}

void LibraryView::rebuildPills(int exactGroups, int reviewGroups, int64_t reclaimable)
{
    const std::tuple<int, int, int64_t> shown{exactGroups, reviewGroups, reclaimable};
    // m_shownPills starts as three times -1, which no group count equals, so the first call builds
    // the pills even for 0 groups and 0 bytes.
    if (shown == m_shownPills)
        return;
    m_shownPills = shown;
    auto *row = static_cast<QHBoxLayout *>(m_pillsRow->layout());
    clearLayout(row);
    const struct {
        const char *identifier;
        QString title;
        QString value;
        QString symbol;
    } pills[] = {
        {"libraryExactGroupsPill", QStringLiteral("Exact groups"), QString::number(exactGroups),
         QStringLiteral("checkmark.seal")},
        {"libraryNeedsReviewPill", QStringLiteral("Needs review"), QString::number(reviewGroups),
         QStringLiteral("eye")},
        {"libraryReclaimablePill", QStringLiteral("Reclaimable"), platform::formatByteCount(reclaimable),
         QStringLiteral("internaldrive")},
    };
    for (const auto &pill : pills) {
        auto *widget = new ui::StatPill(pill.title, pill.value, pill.symbol, m_pillsRow);
        widget->setObjectName(QString::fromLatin1(pill.identifier));
        row->addWidget(widget);
        // Shown at once, since a child added to a visible parent would otherwise appear only on a
        // later pass of the event loop.
        widget->show();
    }
    // clearLayout took the old stretch away with the pills, so each rebuild adds it again; it
    // keeps the pills together at the start of the row.
    row->addStretch(1);
}

void LibraryView::rebuildFolders(const QStringList &folders)
{
    // Set before the comparison, so that an early return cannot leave the section with the wrong
    // visibility.
    m_foldersSection->setVisible(!folders.isEmpty());
    // Before the first folders arrive both lists are empty and so is the layout: the method then
    // goes on, clears nothing and returns below.
    if (folders == m_shownFolders && m_foldersLayout->count() > 0)
        return;
    m_shownFolders = folders;
    clearLayout(m_foldersLayout);
    if (folders.isEmpty())
        return;
    QLabel *heading = makeHeading(QStringLiteral("Scanned folders"), m_foldersSection);
    // The heading shares the layout with the rows, so clearLayout removes it too and each rebuild
    // has to make a new one.
    m_foldersLayout->addWidget(heading);
    heading->show();
    for (const QString &path : folders) {
        auto *row = new ui::RoundedPanel(8, m_foldersSection);
        row->setObjectName(QStringLiteral("libraryFolderRow"));
        row->setStrokeColor(Qt::transparent);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 6, 10, 6);
        auto *label = new QLabel(path, row);
        // By default a label guesses whether its text is rich text; as plain text, a folder name
        // with angle brackets is shown as written.
        label->setTextFormat(Qt::PlainText);
        label->setFont(ui::textStyleFont(ui::TextStyle::caption));
        ui::applySecondaryColor(label);
        rowLayout->addWidget(label, 1);
        m_foldersLayout->addWidget(row);
        row->show();
    }
}

void LibraryView::rebuildKinds(const QList<std::pair<core::MediaKind, int>> &counts)
{
    // An empty library gives an empty list, which equals the initial m_shownKinds; the flag keeps
    // that first call from passing for one already built. Since kindCounts returns a fixed order,
    // a library that was merely reordered compares equal and keeps its rows.
    if (m_kindsBuilt && counts == m_shownKinds)
        return;
    m_kindsBuilt = true;
    m_shownKinds = counts;
    clearLayout(m_kindsLayout);
    for (const auto &[kind, count] : counts) {
        // m_kindsLayout is nested in the section's column; parentWidget climbs to the widget that
        // holds both, so the rows become children of the section.
        auto *row = new ui::RoundedPanel(12, m_kindsLayout->parentWidget());
        row->setObjectName(QStringLiteral("libraryKindRow"));
        row->setStrokeColor(Qt::transparent);
        // The rows share one object name; this property tells them apart by kind, whatever title
        // is displayed.
        row->setProperty("kind", core::rawValue(kind));
        ui::setAccessibilityLabel(row, ui::kindTitle(kind));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 12, 12, 12);
        auto *label = new ui::SymbolLabel(ui::kindSymbol(kind), ui::kindTitle(kind), row);
        label->setObjectName(QStringLiteral("libraryKindTitle"));
        rowLayout->addWidget(label);
        rowLayout->addStretch(1);
        auto *countLabel = new QLabel(QString::number(count), row);
        countLabel->setObjectName(QStringLiteral("libraryKindCount"));
        countLabel->setFont(ui::textStyleFont(ui::TextStyle::body));
        ui::applySecondaryColor(countLabel);
        rowLayout->addWidget(countLabel);
        m_kindsLayout->addWidget(row);
        row->show();
    }
}

} // namespace vellomar::duplicates

/*
 * Shows the candidates of the session's report with their selection, sorting and filter controls.
 * A control writes to the session and draws nothing itself; the screen that owns the list calls
 * refresh() when the session has changed. refresh() applies the query, updates the controls and
 * hands the visible items to refreshContent, which rebuilds the rows only if what they draw has
 * changed and otherwise updates their marks. The session is held by reference and must outlive the
 * list.
 */
#include "utilities/screens/UtilityItemsList.h"

#include "platform/ByteCountText.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "utilities/UtilitySession.h"
#include "utilities/screens/UtilitiesRouting.h"
#include "utilities/screens/UtilityItemRow.h"
#include "utilities/screens/UtilityPaneParts.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomar::utilities {
namespace {

// The words and look of one risk group in a Junk Sweep list; makeSection turns it into widgets.
struct RiskSection {
    QString title;
    QString explanation;
    bool warns; // the system orange
    QString identifier;
    int topPadding;
};

RiskSection riskSection(JunkRisk risk)
{
    switch (risk) {
    case JunkRisk::safe:
        return {QStringLiteral("Safe to clean"),
                QStringLiteral("Caches, logs, and Xcode compiler caches. Apps recreate these as needed."), false,
                QStringLiteral("utilityJunkSection_safe"), 0};
    case JunkRisk::caution:
        return {QStringLiteral("Suggested — may slow you down"),
                QStringLiteral("Not selected by default. Clearing these can force full rebuilds or re-download device "
                               "support the next time you debug that iPhone/iPad."),
                false, QStringLiteral("utilityJunkSection_caution"), 10};
    case JunkRisk::critical:
        return {QStringLiteral("iOS backups — permanent loss"),
                QStringLiteral("Not selected by default. These are device backups — delete them and that backup is "
                               "gone for good. Vellomar cannot recreate it. Only select if you are sure you do not "
                               "need that backup."),
                true, QStringLiteral("utilityJunkSection_critical"), 10};
    }
    // Reached only by a value outside the three risks; the result is a section with empty texts
    // and no warning colour.
    return {};
}

const QColor kOrange(255, 149, 0);

// Sums whatever list it is given, including items beyond the row limit that are never drawn.
int64_t totalBytes(const QList<UtilityItem> &items)
{
    int64_t total = 0;
    for (const UtilityItem &item : items)
        total += item.byteSize;
    return total;
}

QPushButton *captionButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(ui::textStyleFont(ui::TextStyle::caption));
    return button;
}

} // namespace

// The most rows drawn for one risk. With 200 safe items, 120 get a row, while the heading still
// counts 200. refreshContent and makeSection must both use this limit, or the key would no longer
// describe the rows.
int junkSectionRows(JunkRisk risk)
{
    return risk == JunkRisk::safe ? 120 : 80;
}

// With a filter on, the size is that of the visible items: 3 matches in a report of 40 read
// "Showing 3 of 40" with the bytes of those 3. Without one, both figures come from the report
// itself.
QString itemsCountSummary(const UtilityReport &report, const UtilityListQuery &query, const QList<UtilityItem> &visible)
{
    if (query.isFiltering())
        return QStringLiteral("Showing %1 of %2 · %3")
            .arg(visible.size())
            .arg(report.itemCount)
            .arg(platform::formatByteCount(totalBytes(visible)));
    return QStringLiteral("%1 items · %2").arg(report.itemCount).arg(platform::formatByteCount(report.bytesFound));
}

// Members are initialised in the order the class declares them, whatever the order here. The class
// must therefore declare m_controls before the buttons and the field that take it as parent, and
// each menu after its button.
UtilityItemsList::UtilityItemsList(UtilitySession &session, QWidget *parent)
    : QWidget(parent),
      m_session(session),
      m_selectAll(new QPushButton(this)),
      m_selectNone(new QPushButton(QStringLiteral("Select none"), this)),
      m_controls(new QWidget(this)),
      m_sortButton(new QToolButton(m_controls)),
      m_filterButton(new QToolButton(m_controls)),
      m_sortMenu(new QMenu(m_sortButton)),
      m_filterMenu(new QMenu(m_filterButton)),
      m_clear(captionButton(QStringLiteral("Clear"), m_controls)),
      m_nameField(new QLineEdit(m_controls)),
      m_summary(makeText({}, ui::TextStyle::caption, Tone::secondary, true))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new UtilityCard(QStringLiteral("utilityItemsList"), 12, this);
    outer->addWidget(card);
    QVBoxLayout *column = card->column();

    auto *header = new QHBoxLayout;
    header->addWidget(makeText(QStringLiteral("Candidates"), ui::TextStyle::headline));
    header->addStretch(1);
    m_selectAll->setObjectName(QStringLiteral("utilitySelectAllButton"));
    m_selectNone->setObjectName(QStringLiteral("utilitySelectNoneButton"));
    m_selectAll->setToolTip(QStringLiteral("Ctrl+A"));
    header->addWidget(m_selectAll);
    header->addWidget(m_selectNone);
    column->addLayout(header);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_session.setAllVisibleSelected(true); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { m_session.setAllVisibleSelected(false); });
    // Ctrl+A selects the visible items, except while the name field has the focus: there it
    // selects the field's text as everywhere else.
    auto *shortcut = new QShortcut(QKeySequence::SelectAll, this);
    // The shortcut works throughout the window and not just inside the list, so selectAllShortcut
    // checks for itself whether it applies.
    connect(shortcut, &QShortcut::activated, this, &UtilityItemsList::selectAllShortcut);

    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto *menus = new QHBoxLayout;
    menus->setSpacing(8);
    for (QToolButton *button : {m_sortButton, m_filterButton}) {
        // A click opens the menu at once; these buttons have no action of their own.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFont(ui::textStyleFont(ui::TextStyle::caption));
        menus->addWidget(button);
    }
    ui::setAccessibilityIdentifier(m_sortButton, QStringLiteral("utilityListSortMenu"));
    ui::setAccessibilityIdentifier(m_filterButton, QStringLiteral("utilityListFilterMenu"));
    m_sortButton->setIcon(ui::symbolIcon(QStringLiteral("arrow.up.arrow.down")));
    m_filterButton->setIcon(ui::symbolIcon(QStringLiteral("line.3.horizontal.decrease.circle")));
    m_sortButton->setMenu(m_sortMenu);
    // The entries are made when a menu opens, never while one of them is being chosen.
    connect(m_sortMenu, &QMenu::aboutToShow, this, &UtilityItemsList::rebuildSortMenu);
    // Rebuilding on each opening keeps the ticks right even when the query was changed elsewhere,
    // for instance by the Clear button.
    connect(m_filterMenu, &QMenu::aboutToShow, this, &UtilityItemsList::rebuildFilterMenu);
    m_filterButton->setMenu(m_filterMenu);
    ui::setAccessibilityIdentifier(m_clear, QStringLiteral("utilityListClearFilters"));
    connect(m_clear, &QPushButton::clicked, this, &UtilityItemsList::clearFilters);
    menus->addWidget(m_clear);
    menus->addStretch(1);
    controls->addLayout(menus);
    ui::setAccessibilityIdentifier(m_nameField, QStringLiteral("utilityListNameFilter"));
    m_nameField->setPlaceholderText(QStringLiteral("Filter by name…"));
    m_nameField->setClearButtonEnabled(true);
    // textEdited comes from the user's typing and not from setText, so refresh() can fill the
    // field without writing the query again. Holding `text` by reference is fine, because
    // writeQuery runs the change before it returns.
    connect(m_nameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { writeQuery([&text](UtilityListQuery &query) { query.nameQuery = text; }); });
    controls->addWidget(m_nameField);
    column->addWidget(m_controls);

    m_summary->setObjectName(QStringLiteral("utilityItemsSummary"));
    column->addWidget(m_summary);
    m_contentColumn = new QVBoxLayout;
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_contentColumn);
    // Comes last, since it uses the controls and m_contentColumn made above.
    refresh();
}

// Each change to the query goes through here: copy the session's query, change the copy, set it as
// a whole. Fields that `change` leaves alone keep their values.
void UtilityItemsList::writeQuery(const std::function<void(UtilityListQuery &)> &change)
{
    UtilityListQuery query = m_session.listQuery();
    change(query);
    m_session.setListQuery(query);
}

void UtilityItemsList::clearFilters()
{
    // The three filters are reset in one write, so the session gets one new query instead of
    // three. The sort order and the choice between modified and created dates stay.
    writeQuery([](UtilityListQuery &query) {
        query.sizePreset = UtilityListQuery::SizePreset::any;
        query.agePreset = UtilityListQuery::AgePreset::any;
        query.nameQuery.clear();
    });
}

void UtilityItemsList::selectAllShortcut()
{
    // The button stands for the rule: it is hidden when no item is visible and disabled while the
    // session is busy. isVisible() is also false when the whole list is hidden, as it is while a
    // replaced list waits for deletion.
    if (m_nameField->hasFocus() || !m_selectAll->isVisible() || !m_selectAll->isEnabled())
        return;
    m_session.setAllVisibleSelected(true);
}

// Adds one ticked or unticked entry. `change` is kept until the entry is chosen and is then
// applied to the query of that moment, not to the one the menu was opened with.
void UtilityItemsList::addQueryEntry(QMenu *menu, const QString &label, bool current,
                                     std::function<void(UtilityListQuery &)> change)
{
    QAction *action = menu->addAction(label);
    action->setCheckable(true);
    action->setChecked(current);
    connect(action, &QAction::triggered, this, [this, change = std::move(change)] { writeQuery(change); });
}

void UtilityItemsList::rebuildSortMenu()
{
    const UtilityListQuery query = m_session.listQuery();
    // clear() deletes the old entries, and their connections go with them, so nothing piles up
    // from one opening to the next.
    m_sortMenu->clear();
    const auto addEntry = [this](const QString &label, bool current, std::function<void(UtilityListQuery &)> change) {
        addQueryEntry(m_sortMenu, label, current, std::move(change));
    };
    for (const auto key : allSortKeys())
        addEntry(label(key), query.sortKey == key, [key](UtilityListQuery &q) { q.sortKey = key; });
    m_sortMenu->addSeparator();
    addEntry(QStringLiteral("Descending"), query.sortDirection == UtilityListQuery::SortDirection::descending,
             [](UtilityListQuery &q) { q.sortDirection = UtilityListQuery::SortDirection::descending; });
    addEntry(QStringLiteral("Ascending"), query.sortDirection == UtilityListQuery::SortDirection::ascending,
             [](UtilityListQuery &q) { q.sortDirection = UtilityListQuery::SortDirection::ascending; });
}

void UtilityItemsList::rebuildFilterMenu()
{
    const UtilityListQuery query = m_session.listQuery();
    m_filterMenu->clear();
    const auto addEntry = [this](const QString &label, bool current, std::function<void(UtilityListQuery &)> change) {
        addQueryEntry(m_filterMenu, label, current, std::move(change));
    };
    m_filterMenu->addSection(QStringLiteral("Size"));
    for (const auto preset : allSizePresets())
        addEntry(label(preset), query.sizePreset == preset, [preset](UtilityListQuery &q) { q.sizePreset = preset; });
    m_filterMenu->addSection(QStringLiteral("Date"));
    for (const auto preset : allAgePresets())
        addEntry(label(preset), query.agePreset == preset, [preset](UtilityListQuery &q) { q.agePreset = preset; });
    m_filterMenu->addSeparator();
    // This pair sets one flag, so exactly one of the two is ticked. They decide which date the age
    // presets look at.
    addEntry(QStringLiteral("Use date modified"), query.ageUsesModified,
             [](UtilityListQuery &q) { q.ageUsesModified = true; });
    addEntry(QStringLiteral("Use date created"), !query.ageUsesModified,
             [](UtilityListQuery &q) { q.ageUsesModified = false; });
    // The entry is left out when there is nothing to clear, the same condition that shows the
    // Clear button.
    if (query.isFiltering()) {
        m_filterMenu->addSeparator();
        QAction *clear = m_filterMenu->addAction(QStringLiteral("Clear filters"));
        connect(clear, &QAction::triggered, this, &UtilityItemsList::clearFilters);
    }
}

// Brings the whole list in line with the session. Without a report it leaves everything as it was.
void UtilityItemsList::refresh()
{
    const std::optional<UtilityReport> &report = m_session.report();
    if (!report)
        return;
    const UtilityListQuery &query = m_session.listQuery();
    const bool busy = m_session.isBusy();
    // The query is applied once and the result handed on, so the buttons, the summary and the rows
    // agree on the same items.
    const QList<UtilityItem> visible = query.apply(report->items, QDateTime::currentDateTimeUtc());

    m_selectAll->setText(report->kind == UtilityKind::junkSweep ? QStringLiteral("Select safe")
                                                                : QStringLiteral("Select all"));
    m_selectAll->setVisible(!visible.isEmpty());
    m_selectNone->setVisible(!visible.isEmpty());
    m_selectAll->setEnabled(!busy);
    m_selectNone->setEnabled(!busy);

    // This looks at the report's items, not the visible ones. If a filter hides everything, the
    // controls must stay, or the user could not undo the filter.
    m_controls->setVisible(!report->items.isEmpty());
    m_sortButton->setText(query.sortLabel());
    m_filterButton->setText(query.summary());
    m_clear->setVisible(query.isFiltering());
    m_clear->setEnabled(!busy);
    // Setting the text moves the cursor to the end, so while someone types in the middle of the
    // name it must not be set again with the same words.
    if (m_nameField->text() != query.nameQuery)
        m_nameField->setText(query.nameQuery);
    m_nameField->setEnabled(!busy);

    m_summary->setText(itemsCountSummary(*report, query, visible));
    refreshContent(*report, visible);
}

// Works out a key for what would be drawn, then either updates the existing rows or builds new
// content. Keeping the rows on a mere change of selection spares up to hundreds of widgets and
// leaves the keyboard focus where it is.
void UtilityItemsList::refreshContent(const UtilityReport &report, const QList<UtilityItem> &visible)
{
    const bool busy = m_session.isBusy();
    const UtilityListQuery::SortKey sortKey = m_session.listQuery().sortKey;

    // What is drawn, apart from the selection: the same key keeps the rows and only updates them.
    QStringList key{QString::number(int(sortKey)), report.kind == UtilityKind::junkSweep ? QStringLiteral("junk")
                                                                                          : QStringLiteral("flat")};
    QString text;
    if (report.items.isEmpty())
        text = itemsEmptyText(report);
    else if (visible.isEmpty())
        text = QStringLiteral("No items match the current sort/filters.");
    // The message is part of the key, so going from an empty report to a filter without matches
    // redraws the content. An empty text here means that there are rows to draw.
    key.append(text);
    QList<QList<UtilityItem>> sections;
    if (text.isEmpty() && report.kind == UtilityKind::junkSweep) {
        for (const JunkRisk risk : allJunkRisks()) {
            QList<UtilityItem> ofRisk;
            for (const UtilityItem &item : visible)
                if (item.junkRisk == risk)
                    ofRisk.append(item);
            // The count and size are in the key because the heading shows them, and they cover
            // items past the limit. If safe items drop from 130 to 129 beyond row 120, the drawn
            // paths stay the same but the heading must change.
            key.append(QStringLiteral("%1:%2:%3").arg(rawValue(risk)).arg(ofRisk.size()).arg(totalBytes(ofRisk)));
            for (qsizetype i = 0; i < std::min<qsizetype>(ofRisk.size(), junkSectionRows(risk)); ++i)
                key.append(ofRisk[i].path);
            // Risks without items are added too, so that sections[i] belongs to the i-th risk when
            // the content is built below.
            sections.append(ofRisk);
        }
    } else if (text.isEmpty()) {
        // Only the rows that get drawn enter the key. Items past the limit affect just the summary
        // line, which refresh() sets each time.
        for (qsizetype i = 0; i < std::min<qsizetype>(visible.size(), kFlatListRows); ++i)
            key.append(visible[i].path);
    }

    // The same key means the same rows in the same order, so only the marks and the enabled states
    // can differ.
    if (m_content && key == m_contentKey) {
        // A table by path lets each row find its state in one step instead of searching the whole
        // report. A path that is not in it counts as not selected.
        QHash<QString, bool> selected;
        for (const UtilityItem &item : report.items)
            selected.insert(item.path, item.isSelected);
        for (const auto &row : std::as_const(m_rows)) {
            if (!row)
                continue;
            row->setSelected(selected.value(row->path()));
            row->setBusy(busy);
        }
        // These are the Select all and Select none buttons of the sections; the rows were handled
        // above.
        for (const auto &control : std::as_const(m_busyControls))
            if (control)
                control->setEnabled(!busy);
        return;
    }

    // The click that led here may come from a row: the old content goes once it has returned.
    if (m_content) {
        // Hidden now because the deletion comes later; otherwise the old and new content would
        // both show until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // makeRow and makeSection append to these lists, so they are emptied before the new content is
    // built, or later updates would also go through rows of the old content.
    m_rows.clear();
    m_busyControls.clear();
    m_contentKey = key;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!text.isEmpty()) {
        QLabel *message = makeText(text, ui::TextStyle::body, Tone::secondary, true);
        message->setObjectName(QStringLiteral("utilityItemsMessage"));
        column->addWidget(message);
    } else if (report.kind == UtilityKind::junkSweep) {
        const QList<JunkRisk> risks = allJunkRisks();
        // Goes through the risks in the same order as the loop that filled `sections`; a risk
        // without items gets no heading.
        for (qsizetype i = 0; i < risks.size(); ++i)
            if (!sections[i].isEmpty())
                column->addWidget(makeSection(risks[i], sections[i]));
    } else {
        for (qsizetype i = 0; i < std::min<qsizetype>(visible.size(), kFlatListRows); ++i)
            column->addWidget(makeRow(visible[i]));
    }
    m_contentColumn->addWidget(m_content);
    m_content->show();
    // New rows and buttons start enabled, so a list built during a run is blocked here.
    for (const auto &row : std::as_const(m_rows))
        row->setBusy(busy);
    for (const auto &control : std::as_const(m_busyControls))
        control->setEnabled(!busy);
}

// Also records the row in m_rows, through which refreshContent later updates it. The callback
// holds the path by value, since `item` may belong to a list that is gone by the time of the
// click.
UtilityItemRow *UtilityItemsList::makeRow(const UtilityItem &item)
{
    auto *row = new UtilityItemRow(item, m_session.listQuery().sortKey,
                                   [this, path = item.path] { m_session.toggleItem(path); });
    m_rows.append(row);
    return row;
}

// Builds the heading, explanation, buttons and rows of one risk. `ofRisk` holds all visible items
// of that risk, not just those that fit the row limit.
QWidget *UtilityItemsList::makeSection(JunkRisk risk, const QList<UtilityItem> &ofRisk)
{
    const RiskSection look = riskSection(risk);
    auto *section = new QWidget;
    ui::setAccessibilityIdentifier(section, look.identifier);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, look.topPadding, 0, 0);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    QLabel *title = makeText(look.title, ui::TextStyle::subheadline, Tone::primary, false, QFont::DemiBold);
    if (look.warns) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, kOrange);
        title->setPalette(palette);
    }
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    // Count and size come from the full list, so they can be larger than what the rows below add
    // up to.
    QLabel *count = makeText(QStringLiteral("%1 · %2").arg(ofRisk.size()).arg(platform::formatByteCount(totalBytes(ofRisk))),
                             ui::TextStyle::caption, Tone::secondary);
    count->setObjectName(QStringLiteral("utilityJunkSectionCount"));
    titleRow->addWidget(count);
    column->addLayout(titleRow);

    QLabel *explanation = makeText(look.explanation, ui::TextStyle::caption, Tone::secondary, true);
    if (look.warns) {
        QPalette palette = explanation->palette();
        palette.setColor(QPalette::WindowText, ui::color::withOpacity(kOrange, 0.95));
        explanation->setPalette(palette);
    }
    column->addWidget(explanation);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton *all = captionButton(QStringLiteral("Select all"), section);
    QPushButton *none = captionButton(QStringLiteral("Select none"), section);
    all->setObjectName(QStringLiteral("utilityJunkSectionSelectAll"));
    none->setObjectName(QStringLiteral("utilityJunkSectionSelectNone"));
    // Passes the risk along, so the two buttons act on this section and leave the selection in the
    // others alone.
    connect(all, &QPushButton::clicked, this, [this, risk] { m_session.setVisibleSelected(risk, true); });
    connect(none, &QPushButton::clicked, this, [this, risk] { m_session.setVisibleSelected(risk, false); });
    // Recorded so that refreshContent can disable them during a run without building the section
    // again.
    m_busyControls.append(all);
    m_busyControls.append(none);
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The bound must match the one used for the key in refreshContent: a row drawn but not in the
    // key could go stale without a rebuild.
    for (qsizetype i = 0; i < std::min<qsizetype>(ofRisk.size(), junkSectionRows(risk)); ++i)
        column->addWidget(makeRow(ofRisk[i]));
    return section;
}

} // namespace vellomar::utilities

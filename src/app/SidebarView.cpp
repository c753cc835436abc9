/*
 * Draws the list of sections and keeps it in step with AppState, which holds the selection. A
 * click or an arrow key only sets the selected section there; the state's change signal then
 * brings refreshSelection, which checks the row and moves the Tab stop and the focus. Badges are
 * recounted from the state's groups and quarantine whenever one of them changes. The scan button
 * starts the folder choice through the state and is disabled while a scan runs.
 */
#include "app/SidebarView.h"

#include "ui/Accessibility.h"
#include "app/AppSectionPresentation.h"
#include "state/AppState.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::app {

SidebarRow::SidebarRow(AppSection section, QWidget *parent)
    : QAbstractButton(parent),
      m_section(section),
      m_icon(new QLabel(this)),
      m_title(new QLabel(app::title(section), this)),
      m_badge(new QLabel(this))
{
    ui::setAccessibilityIdentifier(this, navigationIdentifier(section));
    ui::setAccessibilityLabel(this, app::title(section));
    // This text is not drawn, since paintEvent leaves the visible title to the label; it gives the
    // button itself a text.
    setText(app::title(section));
    setCheckable(true);
    // Only the selected row is a Tab stop (SidebarView::refreshSelection); the arrows move on.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    m_icon->setFixedSize(18, 18);
    m_icon->setPixmap(ui::symbolPixmap(symbolName(section), 16, ui::color::appAccent(), devicePixelRatioF()));
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    m_title->setFont(ui::textStyleFont(ui::TextStyle::body));
    row->addWidget(m_title);
    row->addStretch(1);

    m_badge->setObjectName(navigationIdentifier(section) + QStringLiteral("-badge"));
    QFont badgeFont = ui::textStyleFont(ui::TextStyle::caption2, QFont::DemiBold);
    m_badge->setFont(badgeFont);
    m_badge->setAlignment(Qt::AlignCenter);
    // The 4 added pixels match the 2px padding above and below the text. A font 14 high gives a
    // capsule of 18 and a radius of 9, so the ends are fully round.
    const int capsuleHeight = QFontMetrics(badgeFont).height() + 4;
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px;"
                                          " padding: 2px 6px; }")
                               .arg(ui::cssColor(ui::color::withOpacity(ui::color::appAccent(), 0.15)),
                                    ui::cssColor(ui::color::appAccent()))
                               .arg(capsuleHeight / 2));
    m_badge->hide();
    row->addWidget(m_badge);
    // Clicks on the labels belong to the row.
    for (QLabel *label : {m_icon, m_title, m_badge})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarRow::setBadgeCount(int count)
{
    m_badge->setText(QString::number(count));
    // A count of 0 hides the badge rather than showing "0".
    m_badge->setVisible(count >= 1);
}

QSize SidebarRow::sizeHint() const
{
    return QSize(200, 30);
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    // An idle row paints nothing, so the sidebar's own background shows through.
    if (!isChecked() && !underMouse() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(6, 1, -6, -1);
    if (isChecked() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? ui::color::withOpacity(ui::color::appAccent(), 0.18) : ui::color::subtleFill());
        painter.drawRoundedRect(shape, 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(ui::color::focusRing(), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so moving the path in by 1 keeps the ring inside
        // the row's filled shape.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), 5, 5);
    }
}

void SidebarRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up: Q_EMIT stepRequested(-1); return;
    case Qt::Key_Down: Q_EMIT stepRequested(1); return;
    // Home and End ask for a step as long as the whole list, enough to pass either end from any
    // row; SidebarView::step clamps it.
    case Qt::Key_Home: Q_EMIT stepRequested(-static_cast<int>(kAllSections.size())); return;
    case Qt::Key_End: Q_EMIT stepRequested(static_cast<int>(kAllSections.size())); return;
    // Left and Right would walk the button group the way radio buttons do; a list ignores them.
    case Qt::Key_Left:
    case Qt::Key_Right: event->ignore(); return;
    default: QAbstractButton::keyPressEvent(event);
    }
}

void SidebarRow::focusInEvent(QFocusEvent *event)
{
    // The base class handles the event first; the update is for the focus ring that paintEvent
    // draws.
    QAbstractButton::focusInEvent(event);
    update();
}

void SidebarRow::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void SidebarRow::checkStateSet()
{
    update();
}

SidebarView::SidebarView(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    // Checking one row unchecks the previous one, so refreshSelection only has to check the new
    // one.
    m_group->setExclusive(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(1);

    SidebarGroup currentGroup = SidebarGroup::browse;
    bool first = true;
    // A header goes in wherever the group differs from that of the section before, so sections of
    // one group must stand together in kAllSections or their header would repeat. `first` is
    // needed because currentGroup starts as browse: a list opening with that group would otherwise
    // get no header.
    for (AppSection section : kAllSections) {
        const SidebarGroup group = sidebarGroup(section);
        if (first || group != currentGroup) {
            if (!first)
                column->addSpacing(12);
            const QString header = groupHeader(group);
            if (!header.isEmpty()) {
                auto *label = new QLabel(header, this);
                label->setObjectName(QStringLiteral("sidebarHeader-") + header);
                label->setFont(ui::textStyleFont(ui::TextStyle::caption2, QFont::DemiBold));
                label->setContentsMargins(16, 4, 16, 4);
                ui::applySecondaryColor(label);
                column->addWidget(label);
            }
            currentGroup = group;
            first = false;
        }
        auto *row = new SidebarRow(section, this);
        connect(row, &SidebarRow::stepRequested, this, [this, row](int by) { step(row, by); });
        m_rows.insert(section, row);
        // The section's number serves as the button id, and the idClicked handler casts it back.
        m_group->addButton(row, static_cast<int>(section));
        column->addWidget(row);
    }
    column->addStretch(1);

    m_scanButton = new QPushButton(ui::symbolIcon(QStringLiteral("plus.circle.fill")), QStringLiteral("Scan folders"), this);
    ui::setAccessibilityIdentifier(m_scanButton, QStringLiteral("sidebarScanButton"));
    ui::setAccessibilityLabel(m_scanButton, QStringLiteral("Scan folders"));
    m_scanButton->setMinimumHeight(30);
    m_scanButton->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 8px")));
    // The symbol sits on the accent fill, so it is drawn white.
    m_scanButton->setIcon(QIcon(ui::symbolPixmap(QStringLiteral("plus.circle.fill"), 16, Qt::white, devicePixelRatioF())));
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(12, 12, 12, 12);
    bottom->addWidget(m_scanButton);
    column->addLayout(bottom);

    // idClicked comes from user clicks, not from setChecked, so refreshSelection can check a row
    // without setting the section again.
    connect(m_group, &QButtonGroup::idClicked, this,
            [this](int id) { m_state.setSelectedSection(static_cast<AppSection>(id)); });
    connect(m_scanButton, &QPushButton::clicked, this, [this] { m_state.chooseFoldersAndScan(); });
    connect(&m_state, &AppState::selectedSectionChanged, this, &SidebarView::refreshSelection);
    connect(&m_state, &AppState::exactGroupsChanged, this, &SidebarView::refreshBadges);
    connect(&m_state, &AppState::reviewGroupsChanged, this, &SidebarView::refreshBadges);
    connect(&m_state, &AppState::quarantineChanged, this, &SidebarView::refreshBadges);
    connect(&m_state, &AppState::isScanningChanged, this,
            [this] { m_scanButton->setEnabled(!m_state.isScanning()); });
    // The signals report later changes only, so the present state is applied once here.
    m_scanButton->setEnabled(!m_state.isScanning());
    refreshSelection();
    refreshBadges();
}

int SidebarView::badgeCount(AppSection section, const AppState &state)
{
    switch (section) {
    case AppSection::exact: return static_cast<int>(state.exactGroups().size());
    case AppSection::review: return static_cast<int>(state.reviewGroups().size());
    case AppSection::quarantine: return static_cast<int>(state.quarantine().size());
    default: return 0;
    }
}

void SidebarView::refreshSelection()
{
    SidebarRow *selected = m_rows.value(m_state.selectedSection());
    if (selected)
        selected->setChecked(true);
    bool rowHasFocus = false;
    for (SidebarRow *row : std::as_const(m_rows)) {
        // One Tab press enters the list at the selected row and the next leaves it; the other rows
        // can still take focus by click.
        row->setFocusPolicy(row == selected ? Qt::StrongFocus : Qt::ClickFocus);
        rowHasFocus = rowHasFocus || row->hasFocus();
    }
    // A section chosen elsewhere (a menu, a launch argument) takes the focus ring along, so it
    // never rests on a row other than the selected one.
    if (selected && rowHasFocus && !selected->hasFocus())
        selected->setFocus(Qt::OtherFocusReason);
}

// Moves from the given row without wrapping. With eight rows, Home from index 2 gives 2 − 8 = −6,
// clamped to 0, and End gives 10, clamped to 7.
void SidebarView::step(SidebarRow *from, int step)
{
    const auto current = std::find(kAllSections.cbegin(), kAllSections.cend(), from->section());
    if (current == kAllSections.cend())
        return;
    const auto last = static_cast<int>(kAllSections.size()) - 1;
    const int target = std::clamp(static_cast<int>(current - kAllSections.cbegin()) + step, 0, last);
    const AppSection section = kAllSections[static_cast<std::size_t>(target)];
    m_state.setSelectedSection(section);
    // Focus follows the selection so that the next arrow key starts from the new row.
    if (SidebarRow *row = m_rows.value(section))
        row->setFocus(Qt::OtherFocusReason);
}

// Recounts every row whichever signal came; sections without a count get 0, which hides their
// badge.
void SidebarView::refreshBadges()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setBadgeCount(badgeCount(it.key(), m_state));
}

} // namespace vellomar::app

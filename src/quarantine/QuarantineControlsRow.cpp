/*
 * Lays out the source, search, sort and view controls and fits them to the width available. User
 * actions leave as signals, while the setters and showState() bring the owner's state back into
 * the widgets. The source buttons have no text and the direction button no icon until showState()
 * runs. chooseVariant() measures those widgets, so it needs to run again after their contents
 * change.
 */
#include "quarantine/QuarantineControlsRow.h"

#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// The search field and sort picker widths of the three variants.
struct ControlsVariant {
    // Whether the word "Sort" is shown before the picker.
    bool sortLabel;
    int searchWidth;
    int sortWidth;
};
// Ordered from widest to narrowest. chooseVariant() takes the first that fits and treats the last
// as the fallback, so a new entry has to keep this order.
constexpr std::array<ControlsVariant, 3> kControlsVariants = {{{true, 260, 160}, {false, 180, 160}, {false, 110, 150}}};
constexpr int kSourcePickerWidth = 380;
// Used both to fix the view picker's width and in the sum of chooseVariant(), which would be wrong
// if the two differed.
constexpr int kDisplayPickerWidth = 170;

} // namespace

QuarantineControlsRow::QuarantineControlsRow(QuarantineSourceFilter filter, QuarantineSortKey sortKey,
                                             QuarantineDisplayMode mode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quarantineControlsRow"));
    // The row never widens the window; its variants adapt to the width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    // Holds only a stretch at first. chooseVariant() puts the source picker in front of it when
    // the controls line is too narrow.
    m_sourceLine = new QHBoxLayout;
    m_sourceLine->setContentsMargins(0, 0, 0, 0);
    m_sourceLine->addStretch(1);
    lines->addLayout(m_sourceLine);
    auto *row = new QHBoxLayout;
    m_controlsLine = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    lines->addLayout(row);

    m_sourcePicker = new QWidget(this);
    ui::setAccessibilityIdentifier(m_sourcePicker, QStringLiteral("quarantineSourcePicker"));
    ui::setAccessibilityLabel(m_sourcePicker, QStringLiteral("Source"));
    // 380 wide when there is room; narrower windows squeeze the segments before clipping.
    m_sourcePicker->setMaximumWidth(kSourcePickerWidth);
    m_sourcePicker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *sources = new QHBoxLayout(m_sourcePicker);
    sources->setContentsMargins(0, 0, 0, 0);
    sources->setSpacing(0);
    // A button group is exclusive by default, so checking one source unchecks the previous one.
    auto *sourceGroup = new QButtonGroup(m_sourcePicker);
    for (std::size_t i = 0; i < kAllSourceFilters.size(); ++i) {
        const QuarantineSourceFilter source = kAllSourceFilters[i];
        auto *button = new QPushButton(m_sourcePicker);
        button->setObjectName(QStringLiteral("quarantineSource-") + rawValue(source));
        button->setCheckable(true);
        button->setChecked(source == filter);
        sourceGroup->addButton(button);
        sources->addWidget(button);
        // `source` is captured by value because it is gone once this pass of the loop ends.
        connect(button, &QPushButton::clicked, this, [this, source] { Q_EMIT sourceFilterChosen(source); });
        // Position i here belongs to position i of kAllSourceFilters; showState() and
        // setSourceFilter() rely on that pairing.
        m_sourceButtons[i] = button;
    }
    row->addWidget(m_sourcePicker);

    m_search = new QLineEdit(this);
    ui::setAccessibilityIdentifier(m_search, QStringLiteral("quarantineSearchField"));
    ui::setAccessibilityLabel(m_search, QStringLiteral("Search quarantine"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    // The clear button shows only while there is text, so it is made with the first text: its
    // picture is the style's, and the first picture read in a session loads every image reader,
    // which the screen's first showing cannot afford.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty() && !m_search->isClearButtonEnabled())
            m_search->setClearButtonEnabled(true);
    });
    // textChanged also fires for text set by code, so setSearchText() with a new text emits
    // searchTextChanged as well.
    connect(m_search, &QLineEdit::textChanged, this, &QuarantineControlsRow::searchTextChanged);
    row->addWidget(m_search);
    row->addSpacing(12);
    row->addStretch(1);

    m_sortLabel = new QLabel(QStringLiteral("Sort"), this);
    row->addWidget(m_sortLabel);
    m_sortPicker = new QComboBox(this);
    ui::setAccessibilityIdentifier(m_sortPicker, QStringLiteral("quarantineSortPicker"));
    m_sortPicker->setToolTip(QStringLiteral("Sort order"));
    // Each item carries its raw value as data, so selecting and reading back a key depends neither
    // on the label nor on the item's position.
    for (QuarantineSortKey key : kAllSortKeys)
        m_sortPicker->addItem(label(key), rawValue(key));
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(rawValue(sortKey)));
    // activated fires only when the user picks an item, so the setCurrentIndex() call in
    // showState() is not reported back as a choice. Picking the current item again does emit.
    connect(m_sortPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto key = sortKeyFromRawValue(m_sortPicker->itemData(index).toString()))
            Q_EMIT sortKeyChosen(*key);
    });
    row->addWidget(m_sortPicker);

    m_sortDirection = new QToolButton(this);
    ui::setAccessibilityIdentifier(m_sortDirection, QStringLiteral("quarantineSortDirection"));
    m_sortDirection->setFocusPolicy(Qt::StrongFocus);
    connect(m_sortDirection, &QToolButton::clicked, this, &QuarantineControlsRow::sortDirectionToggled);
    row->addWidget(m_sortDirection);

    auto *modePicker = new QWidget(this);
    ui::setAccessibilityIdentifier(modePicker, QStringLiteral("quarantineDisplayMode"));
    ui::setAccessibilityLabel(modePicker, QStringLiteral("View"));
    modePicker->setToolTip(QStringLiteral("List, Icons, Gallery, or Filmstrip"));
    modePicker->setFixedWidth(kDisplayPickerWidth);
    auto *modes = new QHBoxLayout(modePicker);
    modes->setContentsMargins(0, 0, 0, 0);
    modes->setSpacing(0);
    m_modeButtons = new QButtonGroup(modePicker);
    for (QuarantineDisplayMode each : kAllDisplayModes) {
        auto *button = new QToolButton(modePicker);
        // setDisplayMode() finds the button to check by this name, so the prefix and the raw value
        // must stay the same in both places.
        button->setObjectName(QStringLiteral("quarantineDisplayMode-") + rawValue(each));
        button->setIcon(ui::symbolIcon(symbolName(each)));
        button->setToolTip(label(each));
        button->setAccessibleName(label(each));
        button->setCheckable(true);
        button->setChecked(each == mode);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_modeButtons->addButton(button);
        modes->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, each] { Q_EMIT displayModeChosen(each); });
    }
    row->addWidget(modePicker);
}

// Writes the counts into the source buttons, such as "Rules (12)". More digits widen the picker's
// size hint, from which chooseVariant() works.
void QuarantineControlsRow::showState(const SourceCounts &counts, QuarantineSortKey sortKey, bool ascending)
{
    for (std::size_t i = 0; i < kAllSourceFilters.size(); ++i)
        m_sourceButtons[i]->setText(
            QStringLiteral("%1 (%2)").arg(label(kAllSourceFilters[i])).arg(counts.count(kAllSourceFilters[i])));
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(rawValue(sortKey)));
    m_sortDirection->setIcon(ui::symbolIcon(ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down")));
    const QString direction = ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending");
    m_sortDirection->setToolTip(direction);
    ui::setAccessibilityLabel(m_sortDirection, direction);
}

void QuarantineControlsRow::setSourceFilter(QuarantineSourceFilter filter)
{
    // An exclusive group refuses to uncheck its checked button, so the old one gives way only when
    // the new one is checked, and the loop works in either order. setChecked() does not emit
    // clicked, so no choice is reported.
    for (std::size_t i = 0; i < kAllSourceFilters.size(); ++i)
        m_sourceButtons[i]->setChecked(kAllSourceFilters[i] == filter);
}

void QuarantineControlsRow::setSearchText(const QString &text)
{
    // Setting even the same text would move the cursor to the end and clear the undo history,
    // which would disturb typing when the owner hands the field's own text back.
    if (m_search->text() != text)
        m_search->setText(text);
}

void QuarantineControlsRow::setDisplayMode(QuarantineDisplayMode mode)
{
    for (QAbstractButton *button : m_modeButtons->buttons())
        button->setChecked(button->objectName() == QStringLiteral("quarantineDisplayMode-") + rawValue(mode));
}

// Decides first where the source picker goes, then which variant fits. Suppose the picker is 380
// wide and the direction button 26: the narrowest variant needs 920 and the middle one 1000. At
// 950 the narrowest is used with the picker beside it. At 900 the picker moves up, and the widest
// variant, which then needs 700 plus the "Sort" label, can fit below it.
void QuarantineControlsRow::chooseVariant(int available)
{
    // The widest variant whose controls fit. When even the narrowest does not fit beside the
    // source picker, the picker takes a line of its own above the others rather than squeezing
    // its segments until their counts are cut.
    const int pickerWidth = std::max(kSourcePickerWidth, m_sourcePicker->sizeHint().width());
    const auto needed = [&](const ControlsVariant &variant, int picker) {
        return picker + variant.searchWidth + variant.sortWidth + kDisplayPickerWidth
            + m_sortDirection->sizeHint().width() + 24 /* spacer */ + 12 * 5
            + (variant.sortLabel ? m_sortLabel->sizeHint().width() + 12 : 0);
    };
    const bool pickerOnItsOwnLine = needed(kControlsVariants.back(), pickerWidth) > available;
    QBoxLayout *pickerLine = pickerOnItsOwnLine ? m_sourceLine : m_controlsLine;
    // Moves the picker only when it is not already in the right line, so repeated calls at a
    // similar width leave the layouts alone. It must leave one layout before entering the other;
    // removeWidget() does not delete it.
    if (pickerLine->indexOf(m_sourcePicker) < 0) {
        (pickerOnItsOwnLine ? m_controlsLine : m_sourceLine)->removeWidget(m_sourcePicker);
        pickerLine->insertWidget(0, m_sourcePicker);
    }
    // On its own line the picker asks for its full width but never for more than there is: with
    // 300 available the minimum is 300. Beside the other controls the minimum goes back to 0,
    // undoing an earlier move.
    m_sourcePicker->setMinimumWidth(pickerOnItsOwnLine ? std::min(pickerWidth, available) : 0);
    m_sourcePicker->setMaximumWidth(pickerWidth);
    // Starts at the narrowest, which stays chosen when the loop finds nothing that fits.
    int chosen = static_cast<int>(kControlsVariants.size()) - 1;
    for (std::size_t i = 0; i < kControlsVariants.size(); ++i) {
        // With the picker on its own line its width is gone and so is the gap after it; -12 takes
        // that gap out of the five that needed() adds.
        if (needed(kControlsVariants[i], pickerOnItsOwnLine ? -12 : pickerWidth) <= available) {
            chosen = static_cast<int>(i);
            break;
        }
    }
    m_variant = chosen;
    const ControlsVariant &variant = kControlsVariants[static_cast<std::size_t>(chosen)];
    m_sortLabel->setVisible(variant.sortLabel);
    m_search->setFixedWidth(variant.searchWidth);
    m_sortPicker->setFixedWidth(variant.sortWidth);
}

} // namespace vellomar::quarantine

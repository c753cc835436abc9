/*
 * Builds the title, the count line, the action buttons and the controls row once, then changes
 * only texts, tooltips and enabled states as the screen's state changes. The constructor leaves
 * the count line and buttons without text, so showState() has to be called before the header is
 * useful. Clicks are forwarded as the header's own signals, and nothing here restores or deletes a
 * file.
 */
#include "quarantine/QuarantineHeader.h"

#include "quarantine/QuarantineControlsRow.h"
#include "quarantine/QuarantineScreenStyle.h"
#include "ui/Accessibility.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::quarantine {
namespace {

// Names the set the button will act on, so the wording follows the source filter. The switch has
// no default, which lets the compiler warn when a new filter is not handled; the return after it
// covers a value outside the enumeration.
QString restoreTitle(QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return QStringLiteral("Restore all");
    case QuarantineSourceFilter::duplicates: return QStringLiteral("Restore duplicates");
    case QuarantineSourceFilter::rules: return QStringLiteral("Restore rules");
    case QuarantineSourceFilter::compressed: return QStringLiteral("Restore originals");
    }
    return QStringLiteral("Restore all");
}

// Built like restoreTitle(), and a new filter needs a title in both. Compressed records are called
// "originals" in each.
QString emptyTitle(QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return QStringLiteral("Empty permanently");
    case QuarantineSourceFilter::duplicates: return QStringLiteral("Empty duplicates");
    case QuarantineSourceFilter::rules: return QStringLiteral("Empty rules");
    case QuarantineSourceFilter::compressed: return QStringLiteral("Empty originals");
    }
    return QStringLiteral("Empty permanently");
}

} // namespace

// The filter, sort key and mode are not kept here; they go straight to the controls row as its
// starting values.
QuarantineHeader::QuarantineHeader(QuarantineSourceFilter filter, QuarantineSortKey sortKey,
                                   QuarantineDisplayMode mode, std::function<void()> help, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quarantineHeader"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(14);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Quarantine"), this);
    title->setFont(ui::textStyleFont(ui::TextStyle::largeTitle, QFont::Bold));
    titles->addWidget(title);
    m_countLine = new QLabel(this);
    m_countLine->setObjectName(QStringLiteral("quarantineCountLine"));
    ui::applySecondaryColor(m_countLine);
    titles->addWidget(m_countLine);
    titleRow->addLayout(titles);
    // The spacing guarantees a gap of 16 even in a narrow window, while the stretch takes up the
    // remaining width and pushes the buttons to the right edge.
    titleRow->addSpacing(16);
    titleRow->addStretch(1);

    // Buttons appear from left to right in the order of these calls. The fixed size policy holds
    // each one to its size hint, so it grows or shrinks with its title instead of sharing spare
    // width.
    const auto addHeaderButton = [&](const QString &identifier) {
        auto *button = new QPushButton(this);
        ui::setAccessibilityIdentifier(button, identifier);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titleRow->addWidget(button, 0, Qt::AlignTop);
        return button;
    };
    m_selectModeButton = addHeaderButton(QStringLiteral("quarantineSelectModeButton"));
    // Connects signal to signal, so the click is passed on without a slot in between and the owner
    // decides what it means.
    connect(m_selectModeButton, &QPushButton::clicked, this, &QuarantineHeader::selectModeClicked);
    m_restoreAllButton = addHeaderButton(QStringLiteral("restoreAllQuarantineButton"));
    m_restoreAllButton->setToolTip(QStringLiteral("Move visible quarantined files back to their original locations"));
    connect(m_restoreAllButton, &QPushButton::clicked, this, &QuarantineHeader::restoreAllClicked);
    m_emptyButton = addHeaderButton(QStringLiteral("emptyQuarantineButton"));
    m_emptyButton->setToolTip(QStringLiteral("Permanently delete the files shown. This cannot be undone."));
    styleDestructiveBordered(m_emptyButton);
    connect(m_emptyButton, &QPushButton::clicked, this, &QuarantineHeader::emptyClicked);
    titleRow->addWidget(new ui::SectionHelpButton(QStringLiteral("quarantineHelpButton"), std::move(help), this), 0,
                        Qt::AlignTop);
    column->addLayout(titleRow);
    m_controls = new QuarantineControlsRow(filter, sortKey, mode, this);
    column->addWidget(m_controls);
}

// Sets each text and enabled state from `state` alone, with no memory of the previous call, so it
// can be called repeatedly and in any order. The controls row is not touched and has to be updated
// separately.
void QuarantineHeader::showState(const State &state)
{
    m_countLine->setText(state.countLine);
    m_selectModeButton->setText(state.selectMode ? QStringLiteral("Cancel") : QStringLiteral("Select"));
    m_selectModeButton->setToolTip(state.selectMode ? QStringLiteral("Hide the selection circles")
                                                    : QStringLiteral("Show a selection circle on every item"));
    m_selectModeButton->setEnabled(!state.busy);
    m_restoreAllButton->setText(restoreTitle(state.filter));
    // Restoring needs something visible to act on and no operation under way: with anyVisible true
    // and busy true the button is still disabled.
    m_restoreAllButton->setEnabled(state.anyVisible && !state.busy);
    m_emptyButton->setText(emptyTitle(state.filter));
    m_emptyButton->setEnabled(!state.busy);
}

} // namespace vellomar::quarantine

/*
 * Builds one row of controls for the current selection and turns each click into a signal, leaving
 * the work to whoever is connected. The constructor makes the widgets once; update() then sets the
 * count text and the enabled states from numbers the caller passes in. The bar keeps no selection
 * of its own, so it is only as current as the last update(), and the count is blank before the
 * first.
 */
#include "quarantine/QuarantineBulkBar.h"

#include "quarantine/QuarantineScreenStyle.h"
#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace vellomar::quarantine {

QuarantineBulkBar::QuarantineBulkBar(QWidget *parent) : QWidget(parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineBulkBar"));
    fillBackground(this, ui::color::withOpacity(ui::color::appAccent(), 0.06));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(8);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("quarantineBulkCount"));
    m_count->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::Medium));
    row->addWidget(m_count);
    row->addSpacing(12);
    row->addStretch(1);

    // Makes a button owned by the bar and appends it to the row, so the order of the calls below
    // is the order on screen. The click is connected straight to the given signal, which takes no
    // arguments, so the button's checked flag is dropped.
    const auto addButton = [&](const QString &title, const QString &identifier, void (QuarantineBulkBar::*signal)()) {
        auto *button = new QPushButton(title, this);
        makeSmallControl(button);
        if (!identifier.isEmpty())
            ui::setAccessibilityIdentifier(button, identifier);
        connect(button, &QPushButton::clicked, this, signal);
        row->addWidget(button);
        return button;
    };
    m_selectAll = addButton(QStringLiteral("Select all"), QStringLiteral("quarantineSelectAllButton"),
                            &QuarantineBulkBar::selectAllRequested);
    m_restore = addButton(QStringLiteral("Restore"), QStringLiteral("quarantineBulkRestoreButton"),
                          &QuarantineBulkBar::restoreRequested);
    m_move = addButton(QStringLiteral("Move to Folder\u2026"), QStringLiteral("quarantineMoveButton"),
                       &QuarantineBulkBar::moveRequested);
    m_move->setToolTip(QStringLiteral("Keep these files in a folder of your own. They stay in Quarantine."));
    m_delete = addButton(QStringLiteral("Delete"), QStringLiteral("quarantineBulkDeleteButton"),
                         &QuarantineBulkBar::deleteRequested);
    styleDestructiveBordered(m_delete);
    m_clear = addButton(QStringLiteral("Clear"), QStringLiteral("quarantineClearSelectionButton"),
                        &QuarantineBulkBar::clearRequested);
    m_clear->setFlat(true);

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Open with Default App"), this, &QuarantineBulkBar::openRequested);
    m_menu = makeEllipsisMenuButton(QStringLiteral("More actions for the selection"),
                                    QStringLiteral("quarantineSelectionMenu"), menu, this);
    row->addWidget(m_menu);
}

// With 3 selected and 2 of them hidden the text reads "3 selected · 2 hidden by the search or
// filter"; with none selected it reads "Select items". The name hides QWidget's own update()
// overloads, so a repaint through this type has to be asked for as QWidget::update().
void QuarantineBulkBar::update(qsizetype selected, qsizetype hidden, bool anyVisible, bool busy)
{
    QString text = selected >= 1 ? QStringLiteral("%1 selected").arg(selected) : QStringLiteral("Select items");
    // The actions take hidden records too: say so before they act rather than after.
    if (hidden > 0)
        text += QStringLiteral(" \u00B7 %1 hidden by the search or filter").arg(hidden);
    m_count->setText(text);
    ui::setAccessibilityLabel(this, text);
    setAccessibleDescription(QString::number(selected));
    setProperty("selectedCount", static_cast<qlonglong>(selected));

    const bool canAct = selected >= 1 && !busy;
    // Depends on there being visible rows and not on the selection, since this button has to work
    // while nothing is selected yet.
    m_selectAll->setEnabled(anyVisible && !busy);
    m_restore->setEnabled(canAct);
    m_move->setEnabled(canAct);
    m_delete->setEnabled(canAct);
    m_menu->setEnabled(canAct);
    // Leaves `busy` out, so the selection can be dropped during an operation; with nothing
    // selected it is disabled like the others.
    m_clear->setEnabled(selected >= 1);
}

QString QuarantineBulkBar::countText() const
{
    return m_count->text();
}

} // namespace vellomar::quarantine

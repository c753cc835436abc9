/*
 * Builds one tinted row of symbol, message and button, and afterwards changes only the wording and
 * whether the button can be pressed. The click is passed on as a signal, so nothing is removed
 * here.
 */
#include "quarantine/QuarantineMissingBanner.h"

#include "quarantine/QuarantineScreenStyle.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/SectionHelpSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellomar::quarantine {

QuarantineMissingBanner::QuarantineMissingBanner(QWidget *parent)
    : QWidget(parent)
{
    fillBackground(this, ui::color::withOpacity(QColor(0xff, 0x95, 0x00), 0.1));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(10);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(ui::symbolPixmap(QStringLiteral("questionmark.folder"), 16, QColor(0xff, 0x95, 0x00),
                                       devicePixelRatioF()));
    row->addWidget(symbol);
    // The label stays empty until showMissing() is first called.
    m_message = new QLabel(this);
    ui::setAccessibilityIdentifier(m_message, QStringLiteral("quarantineMissingMessage"));
    m_message->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
    // The stretch gives the message all spare width, which keeps the button at the right edge.
    row->addWidget(m_message, 1);
    row->addSpacing(12);
    m_removeButton = new QPushButton(QStringLiteral("Remove from list"), this);
    makeSmallControl(m_removeButton);
    m_removeButton->setToolTip(QStringLiteral("Forget these rows. Nothing is deleted \u2014 the files are already gone."));
    ui::setAccessibilityIdentifier(m_removeButton, QStringLiteral("quarantineRemoveMissingButton"));
    connect(m_removeButton, &QPushButton::clicked, this, &QuarantineMissingBanner::removeRequested);
    row->addWidget(m_removeButton);
    new ui::UITestProbe(QStringLiteral("quarantineMissingBanner"), this);
}

void QuarantineMissingBanner::showMissing(qsizetype count, bool busy)
{
    // One file has its own sentence; any other count, 0 included, takes the plural, so 3 reads "3
    // quarantined files are".
    const QString message = count == 1
        ? QStringLiteral("1 quarantined file is no longer where Vellomar kept it.")
        : QStringLiteral("%1 quarantined files are no longer where Vellomar kept them.").arg(count);
    m_message->setText(message);
    // Set along with the text on each call, or a screen reader would go on announcing an earlier
    // count.
    ui::setAccessibilityLabel(m_message, message);
    m_removeButton->setEnabled(!busy);
}

} // namespace vellomar::quarantine

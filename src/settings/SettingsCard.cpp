/*
 * Builds the frame that the settings cards share: the constructor puts a heading into one vertical
 * layout, and a subclass then appends to it through rows() or addExplanation, so rows appear in
 * the order they are added.
 */
#include "settings/SettingsCard.h"

#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vellomar::settings {

SettingsCard::SettingsCard(const QString &title, const QString &accessibilityID, QWidget *parent, int spacing)
    : ui::RoundedPanel(16, parent)
{
    if (!accessibilityID.isEmpty())
        ui::setAccessibilityIdentifier(this, accessibilityID);
    m_rows = new QVBoxLayout(this);
    // The padding belongs to the layout, so rows added later get it without setting margins of
    // their own.
    m_rows->setContentsMargins(16, 16, 16, 16);
    m_rows->setSpacing(spacing);
    auto *heading = new QLabel(title, this);
    heading->setFont(ui::textStyleFont(ui::TextStyle::headline));
    m_rows->addWidget(heading);
}

QLabel *SettingsCard::addExplanation(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setFont(ui::textStyleFont(ui::TextStyle::caption));
    label->setWordWrap(true);
    ui::applySecondaryColor(label);
    m_rows->addWidget(label);
    return label;
}

// Unlike addExplanation, this puts the label in no layout: the caller adds it where it belongs and
// decides when it is visible.
QLabel *makeWarningLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(ui::textStyleFont(ui::TextStyle::caption));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::orange())));
    return label;
}

} // namespace vellomar::settings

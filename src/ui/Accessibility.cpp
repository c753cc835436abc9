/*
 * Writes identifier and label to separate widget properties; both setters dereference `widget`, so
 * it must not be null.
 */
#include "ui/Accessibility.h"

#include <QWidget>

namespace vellomar::ui {

void setAccessibilityIdentifier(QWidget *widget, const QString &identifier)
{
    widget->setObjectName(identifier);
}

void setAccessibilityLabel(QWidget *widget, const QString &label)
{
    widget->setAccessibleName(label);
}

} // namespace vellomar::ui

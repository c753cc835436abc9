#pragma once

#include <QString>

class QWidget;

namespace vellomar::ui {

// Qt has no separate accessibility identifier, so an identifier that automated runs and
// tests look for goes into both the objectName and the accessible name. A spoken label
// given besides it becomes the accessible description.
void setAccessibilityIdentifier(QWidget *widget, const QString &identifier);
void setAccessibilityLabel(QWidget *widget, const QString &label);

} // namespace vellomar::ui

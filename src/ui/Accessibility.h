#pragma once

#include <QString>

class QWidget;

namespace vellomar::ui {

// An identifier that automated runs and tests look for lives in the objectName only; it is
// never spoken. What a screen reader says is the accessible name: the spoken label when one
// is given, else Qt's own choice (the visible text of a button or label).
void setAccessibilityIdentifier(QWidget *widget, const QString &identifier);
void setAccessibilityLabel(QWidget *widget, const QString &label);

} // namespace vellomar::ui

#pragma once

#include "ui/RoundedPanel.h"

class QLabel;
class QVBoxLayout;

namespace vellomar::settings {

// A Settings card: its title in the headline font, then rows 12 points apart (or `spacing`),
// padded 16, on the panel background with a 1-point outline, corner radius 16.
class SettingsCard : public ui::RoundedPanel {
    Q_OBJECT
public:
    SettingsCard(const QString &title, const QString &accessibilityID, QWidget *parent = nullptr, int spacing = 12);

    // Redraws the card; each card calls it when the AppState values it shows change.
    virtual void refresh() {}

protected:
    [[nodiscard]] QVBoxLayout *rows() const { return m_rows; }
    // A caption-font, secondary, wrapping explanation added as the next row.
    QLabel *addExplanation(const QString &text);

private:
    QVBoxLayout *m_rows;
};

// A caption-font line in orange, for warnings.
[[nodiscard]] QLabel *makeWarningLabel(const QString &text, const QString &objectName, QWidget *parent);

} // namespace vellomar::settings

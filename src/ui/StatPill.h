#pragma once

#include "ui/RoundedPanel.h"

class QLabel;

namespace vellomar::ui {

// A summary tile: a symbol on an accent tile beside a value (large) over its title
// (caption). Fixed texts; the screen makes a new pill when the value changes.
class StatPill final : public RoundedPanel {
    Q_OBJECT
public:
    StatPill(const QString &title, const QString &value, const QString &systemImage, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString value() const;

private:
    QLabel *m_value;
    QLabel *m_title;
};

} // namespace vellomar::ui

#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vellomar::filerules::screens {

// "Older than <n> days" with − and + buttons stepping within 1…365. Unlike a spin box it
// shows a stored number above 365 as it is; a step from there goes to 365 at most.
class DayStepper final : public QWidget {
    Q_OBJECT
public:
    DayStepper(const QString &id, std::function<void(int64_t)> stepped, QWidget *parent = nullptr);

    void setDays(int64_t days);
    [[nodiscard]] int64_t days() const { return m_days; }
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QPushButton *decrementButton() const { return m_down; }
    [[nodiscard]] QPushButton *incrementButton() const { return m_up; }

    static constexpr int64_t minimum = 1;
    static constexpr int64_t maximum = 365;

private:
    void step(int64_t delta);

    std::function<void(int64_t)> m_stepped;
    int64_t m_days = 30;
    QLabel *m_label;
    QPushButton *m_down;
    QPushButton *m_up;
};

} // namespace vellomar::filerules::screens

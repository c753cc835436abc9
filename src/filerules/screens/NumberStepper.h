#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace vellomar::filerules::screens {

// A number shown in a label ("Older than 30 days") with − and + buttons that step within a
// range. Unlike a spin box it shows a number outside the range as it is (a stored 400 days,
// a distance of 30 carried over from a date condition); a step from there lands inside the
// range. The callback hears only the user's steps, never setValue().
class NumberStepper final : public QWidget {
    Q_OBJECT
public:
    struct Format {
        QString text; // "%1" stands for the number
        int64_t minimum;
        int64_t maximum;
    };
    // "Older than <n> days", 1…365: the Trash age and the installer age.
    static const Format olderThanDays;

    NumberStepper(const QString &id, Format format, std::function<void(int64_t)> stepped, QWidget *parent = nullptr);

    void setValue(int64_t value);
    [[nodiscard]] int64_t value() const { return m_value; }
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QPushButton *decrementButton() const { return m_down; }
    [[nodiscard]] QPushButton *incrementButton() const { return m_up; }

private:
    void step(int64_t delta);

    Format m_format;
    std::function<void(int64_t)> m_stepped;
    int64_t m_value = 0;
    QLabel *m_label;
    QPushButton *m_down;
    QPushButton *m_up;
};

} // namespace vellomar::filerules::screens

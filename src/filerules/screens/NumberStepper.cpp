/*
 * Steps a whole number by one through two buttons and shows it in a label. setValue() stores the
 * number and updates the text, accessible name and buttons together; step() goes through it and
 * then tells the callback, so value() is already new when the callback runs.
 */
#include "filerules/screens/NumberStepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vellomar::filerules::screens {

const NumberStepper::Format NumberStepper::olderThanDays{QStringLiteral("Older than %1 days"), 1, 365};

NumberStepper::NumberStepper(const QString &id, Format format, std::function<void(int64_t)> stepped, QWidget *parent)
    : QWidget(parent),
      m_format(std::move(format)),
      m_stepped(std::move(stepped)),
      m_label(new QLabel(this)),
      m_down(new QPushButton(QStringLiteral("−"), this)),
      m_up(new QPushButton(QStringLiteral("+"), this))
{
    setObjectName(id);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label);
    row->addWidget(m_down);
    row->addWidget(m_up);
    row->addStretch();
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    m_up->setAccessibleName(QStringLiteral("Increment"));
    for (QPushButton *button : {m_down, m_up}) {
        button->setAutoDefault(false);
        button->setFixedWidth(28);
    }
    connect(m_down, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_up, &QPushButton::clicked, this, [this] { step(1); });
    setValue(std::clamp<int64_t>(30, m_format.minimum, m_format.maximum));
}

void NumberStepper::setValue(int64_t value)
{
    m_value = value;
    m_label->setText(m_format.text.arg(value));
    setAccessibleName(m_label->text());
    m_down->setEnabled(value > m_format.minimum);
    m_up->setEnabled(value < m_format.maximum);
}

void NumberStepper::step(int64_t delta)
{
    // The sum is clamped, not the old value: from a stored 400 with a range of 1 to 365, minus
    // gives 399 and then 365, while plus is disabled.
    const int64_t next = std::clamp(m_value + delta, m_format.minimum, m_format.maximum);
    // At a limit nothing has changed, so the callback stays silent.
    if (next == m_value)
        return;
    setValue(next);
    m_stepped(next);
}

} // namespace vellomar::filerules::screens

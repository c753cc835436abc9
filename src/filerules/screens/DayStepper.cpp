/*
 * Shows a day count with two buttons that change it by one, and reports the new count to a
 * callback. Clicks go through step(), which updates the display before it calls back; setDays()
 * only displays, so the owner can load a stored number without hearing it back.
 */
#include "filerules/screens/DayStepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vellomar::filerules::screens {

DayStepper::DayStepper(const QString &id, std::function<void(int64_t)> stepped, QWidget *parent)
    : QWidget(parent),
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
        // In a dialog an auto-default button would take the Enter key while it has the focus.
        button->setAutoDefault(false);
        button->setFixedWidth(28);
    }
    connect(m_down, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_up, &QPushButton::clicked, this, [this] { step(1); });
    setDays(m_days);
}

void DayStepper::setDays(int64_t days)
{
    m_days = days;
    m_label->setText(QStringLiteral("Older than %1 days").arg(days));
    setAccessibleName(m_label->text());
    m_down->setEnabled(days > minimum);
    m_up->setEnabled(days < maximum);
}

void DayStepper::step(int64_t delta)
{
    // The clamp also pulls in numbers from outside the range: from 400 a step down gives 365, from
    // 0 a step up gives 1.
    const int64_t next = std::clamp(m_days + delta, minimum, maximum);
    if (next == m_days)
        return;
    setDays(next);
    m_stepped(next);
}

} // namespace vellomar::filerules::screens

/*
 * Offers a single choice as a row of joined buttons, with the state held by an exclusive button
 * group. A button's id is its option's index, so clicks, setCurrentIndex() and currentIndex()
 * share one numbering.
 */
#include "compress/screens/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace vellomar::compress::screens {

SegmentedPicker::SegmentedPicker(const QString &label, const QStringList &options, const QString &identifier,
                                 QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setObjectName(identifier);
    setAccessibleName(label);
    setFixedWidth(280);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int index = 0; index < options.size(); ++index) {
        auto *segment = new QPushButton(options[index], this);
        segment->setCheckable(true);
        segment->setAccessibleName(options[index]);
        m_group->addButton(segment, index);
        row->addWidget(segment, 1);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // Silences the group only; the buttons still emit their own signals. An index without a button
    // leaves the choice as it was.
    const QSignalBlocker blocker(m_group);
    if (auto *button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedPicker::currentIndex() const
{
    // Gives -1 until a choice is made, as no segment starts checked.
    return m_group->checkedId();
}

} // namespace vellomar::compress::screens

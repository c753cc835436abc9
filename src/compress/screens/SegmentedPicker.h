#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace vellomar::compress::screens {

// A row of checkable buttons of which exactly one is checked, 280 pixels wide. Its label is
// not shown but is its accessible name; each option's index is its id.
class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    SegmentedPicker(const QString &label, const QStringList &options, const QString &identifier,
                    QWidget *parent = nullptr);

    // Shows a choice without reporting it as the user's.
    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] QButtonGroup *group() const { return m_group; }

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup *m_group;
};

} // namespace vellomar::compress::screens

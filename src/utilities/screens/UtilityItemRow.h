#pragma once

#include "utilities/UtilityListQuery.h"
#include "utilities/UtilityModels.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace vellomar::utilities {

// The date line of an item: "Modified …" first, or "Created …" first when the list is sorted
// by creation date; the other date when the first is missing; empty with neither.
[[nodiscard]] QString itemDateText(const UtilityItem &item, UtilityListQuery::SortKey sortKey);

// One candidate of Junk Sweep or Downloads Dust: its selection toggle, name, detail, date
// line, full path and size. Main thread only.
class UtilityItemRow final : public QWidget {
    Q_OBJECT
public:
    UtilityItemRow(const UtilityItem &item, UtilityListQuery::SortKey sortKey, std::function<void()> toggle,
                   QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(UtilityItemRow)

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setBusy(bool busy);

private:
    QString m_path;
    bool m_selected = false;
    QToolButton *m_toggle;
};

} // namespace vellomar::utilities

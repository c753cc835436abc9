#pragma once

#include "utilities/UtilityListQuery.h"
#include "utilities/UtilityModels.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vellomar::utilities {

class UtilitySession;
class UtilityItemRow;

// Rows each list draws; counts, totals and bulk selection always cover every visible item.
inline constexpr int kFlatListRows = 200;
[[nodiscard]] int junkSectionRows(JunkRisk risk); // 120 safe, 80 caution and critical

// "Showing 3 of 10 · 2 MB" while filtering, else "10 items · 5 MB".
[[nodiscard]] QString itemsCountSummary(const UtilityReport &report, const UtilityListQuery &query,
                                        const QList<UtilityItem> &visible);

// The candidates card of Junk Sweep and Downloads Dust ("utilityItemsList"): the header with
// "Select all"/"Select safe" (Ctrl+A) and "Select none", the sort and filter menus, the name
// field, the count summary and the rows (flat, or in risk sections for Junk Sweep). It reads
// and writes only the session; call refresh() when the session publishes. Widgets are made
// only for the rows drawn; a change of selection alone updates the rows in place.
class UtilityItemsList final : public QWidget {
    Q_OBJECT
public:
    explicit UtilityItemsList(UtilitySession &session, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(UtilityItemsList)

    void refresh();

private:
    // A menu entry that shows a check mark when `current` and applies `change` when chosen.
    void addQueryEntry(QMenu *menu, const QString &label, bool current, std::function<void(UtilityListQuery &)> change);
    void rebuildSortMenu();
    void rebuildFilterMenu();
    void clearFilters();
    void selectAllShortcut();
    void refreshContent(const UtilityReport &report, const QList<UtilityItem> &visible);
    [[nodiscard]] QWidget *makeSection(JunkRisk risk, const QList<UtilityItem> &ofRisk);
    [[nodiscard]] UtilityItemRow *makeRow(const UtilityItem &item);
    void writeQuery(const std::function<void(UtilityListQuery &)> &change);

    UtilitySession &m_session;
    QPushButton *m_selectAll;
    QPushButton *m_selectNone;
    QWidget *m_controls;
    QToolButton *m_sortButton;
    QToolButton *m_filterButton;
    QMenu *m_sortMenu;
    QMenu *m_filterMenu;
    QPushButton *m_clear;
    QLineEdit *m_nameField;
    QLabel *m_summary;
    QVBoxLayout *m_contentColumn;
    QPointer<QWidget> m_content;
    QStringList m_contentKey; // what the drawn content shows, besides selection and busy
    QList<QPointer<UtilityItemRow>> m_rows;
    QList<QPointer<QWidget>> m_busyControls; // the section buttons
};

} // namespace vellomar::utilities

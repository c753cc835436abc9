#pragma once

#include "filerules/FileRuleModel.h"

#include <QAbstractListModel>
#include <QWidget>

class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;

namespace vellomar::app {
class AppState;
}

namespace vellomar::filerules::screens {

class SampleDropZone;

// The plan as a list model: the file name on the first line, the reason below. A view over
// it draws only the rows in sight, so a plan of 100,000 files opens at once.
class PlanListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(const QList<FileRulePlanItem> &items);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<FileRulePlanItem> m_items;
};

// The right column of the File screen: the preview header with its count, the sample tester,
// the notice line, the preview list, and the 40 newest activity entries.
class PreviewColumn final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewColumn(app::AppState &state, QWidget *parent = nullptr);

    void refresh();
    [[nodiscard]] const PlanListModel &planModel() const { return m_plan; }

    static constexpr int kShownActivityEntries = 40;

private:
    void refreshActivity();

    app::AppState &m_state;
    PlanListModel m_plan;
    QLabel *m_title;
    QLabel *m_libraryLine;
    QLabel *m_count;
    SampleDropZone *m_sample;
    QLabel *m_notice;
    QListView *m_previewList;
    QLabel *m_previewEmpty;
    QWidget *m_activityList;
    QWidget *m_activityScroll = nullptr;
    QVBoxLayout *m_activityRows;
    QLabel *m_activityEmpty;
};

} // namespace vellomar::filerules::screens

#pragma once

#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vellomar::ui {
class SectionHelpSheet;
} // namespace vellomar::ui

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

namespace vellomar::duplicates {

class GroupCardList;
class GroupsEmptyPage;

// The Exact section: the exact-duplicate groups of the last scan as cards under a header
// with the bytes their extra copies hold and whether auto-clean is on; an empty state when
// no group is left (offering a scan while the library is empty). Every file action goes to
// AppState. The cards redraw when the exact groups change, the empty page when the library
// does, the auto-clean line when that choice does; `state` must outlive the screen. Main
// thread.
class ExactDuplicatesView final : public QWidget {
    Q_OBJECT
public:
    explicit ExactDuplicatesView(app::AppState &state, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ExactDuplicatesView)

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();

    [[nodiscard]] bool isHelpShown() const;

private:
    void refresh();
    void refreshEmptyPage();
    void showHelp();

    app::AppState &m_state;
    GroupCardList *m_list = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_autoCleanLine = nullptr;
    GroupsEmptyPage *m_emptyPage = nullptr;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
};

} // namespace vellomar::duplicates

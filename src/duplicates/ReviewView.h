#pragma once

#include "ui/SectionHelpTopic.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace vellomar::ui {
class SectionHelpSheet;
} // namespace vellomar::ui

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

namespace vellomar::duplicates {

class ABCompareView;
class GroupCardList;
class GroupsEmptyPage;

// The Review section: the near-duplicate groups of the last scan and the groups a rules
// pass sent here, each waiting for the user to confirm. A "View" picker chooses between the
// list of cards and the side-by-side comparison (ABCompareView, under the same header). The
// comparison is made when its layout is shown and dropped when it is left, so it returns at
// fit; the pair it shows lives here and survives the switch. An empty state shows when no group
// waits (offering a scan while the library is empty). Every file action goes to AppState.
// The screen's own state (mode, help) lasts as long as the screen, which the window makes
// anew each time the section is shown. `state` must outlive the screen. Main thread.
class ReviewView final : public QWidget {
    Q_OBJECT
public:
    explicit ReviewView(app::AppState &state, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ReviewView)

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();

    // Raw value of the chosen layout; "compare" when the screen opens.
    [[nodiscard]] QString modeRaw() const { return m_modeRaw; }
    void setModeRaw(const QString &raw);
    // The group and the item the comparison shows; they outlive switches between layouts.
    [[nodiscard]] std::optional<QUuid> compareGroupID() const { return m_compareGroupID; }
    [[nodiscard]] std::optional<QUuid> compareChallengerID() const { return m_compareChallengerID; }

    [[nodiscard]] bool isHelpShown() const;

private:
    void refresh();
    void refreshMode();
    void refreshEmptyPage();
    void showComparison(bool shown);
    void showHelp();

    app::AppState &m_state;
    QString m_modeRaw = QStringLiteral("compare");
    std::optional<QUuid> m_compareGroupID;
    std::optional<QUuid> m_compareChallengerID;
    GroupCardList *m_list = nullptr;
    QWidget *m_compareColumn = nullptr;
    QVBoxLayout *m_compareHeaderSlot = nullptr;
    ABCompareView *m_compare = nullptr;
    QLabel *m_subtitle = nullptr;
    QButtonGroup *m_modeButtons = nullptr;
    GroupsEmptyPage *m_emptyPage = nullptr;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
};

} // namespace vellomar::duplicates

#pragma once

#include "ui/SectionHelpTopic.h"
#include "core/MediaItem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vellomar::ui {
class SectionHelpSheet;
class UITestProbe;
} // namespace vellomar::ui

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

namespace vellomar::duplicates {

// The Library section: before the first scan an invitation to choose folders; during and
// after a scan the progress banner, how many files the last scan found, how many exact and
// near-duplicate groups wait, the bytes their extra copies hold, the folders scanned and
// the files by kind. It starts scans through AppState and moves no file.
// Redraws when the library, the groups, the scanned folders or whether a scan runs change
// (the banner follows scan progress itself); `state` must outlive the screen. Main thread.
class LibraryView final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryView(app::AppState &state, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(LibraryView)

    // The number of items of each kind in `library`, in kind order, kinds without items left out.
    [[nodiscard]] static QList<std::pair<core::MediaKind, int>> kindCounts(const QList<core::MediaItem> &library);

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();

    [[nodiscard]] bool isHelpShown() const;

private:
    void refresh();
    void showHelp();
    void rebuildPills(int exactGroups, int reviewGroups, int64_t reclaimable);
    void rebuildFolders(const QStringList &folders);
    void rebuildKinds(const QList<std::pair<core::MediaKind, int>> &counts);

    app::AppState &m_state;
    QWidget *m_emptyPage = nullptr;
    QScrollArea *m_overview = nullptr;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_scanButton = nullptr;
    QWidget *m_pillsRow = nullptr;
    QWidget *m_foldersSection = nullptr;
    QVBoxLayout *m_foldersLayout = nullptr;
    QVBoxLayout *m_kindsLayout = nullptr;
    QPointer<ui::UITestProbe> m_emptyProbe;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
    // What the pills, folders and kinds show now, so a redraw rebuilds only what changed.
    std::tuple<int, int, int64_t> m_shownPills{-1, -1, -1};
    QStringList m_shownFolders;
    QList<std::pair<core::MediaKind, int>> m_shownKinds;
    bool m_kindsBuilt = false;
};

} // namespace vellomar::duplicates

#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vellomar::app {
class AppState;
}

namespace vellomar::duplicates {

// The page the Exact and Review screens show when they have no groups: the help row and an
// empty state whose text and action depend on whether anything was scanned yet (with an
// empty library it offers to choose folders). Main thread only.
class GroupsEmptyPage final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString symbol;
        QString title;
        QString messageBeforeScan;
        QString messageAfterScan;
    };

    GroupsEmptyPage(app::AppState &state, Texts texts, QWidget *helpButton, QWidget *parent);

    // Shows the variant for an empty or a scanned library; rebuilds only when it changes.
    void showFor(bool libraryEmpty);

private:
    app::AppState &m_state;
    Texts m_texts;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_emptyState = nullptr;
    std::optional<bool> m_shownForEmptyLibrary;
};

} // namespace vellomar::duplicates

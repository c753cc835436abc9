#pragma once

#include "state/AppSection.h"

#include <QAbstractButton>
#include <QHash>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace vellomar::app {

class AppState;

// One row of the sidebar: the section's symbol and title and, for the counted sections,
// a badge with the count when it is at least 1.
class SidebarRow final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(AppSection section, QWidget *parent = nullptr);

    [[nodiscard]] AppSection section() const { return m_section; }
    // 0 hides the badge.
    void setBadgeCount(int count);
    [[nodiscard]] QLabel *badge() const { return m_badge; }

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    // An arrow key asks for the row `step` places below (negative: above).
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    AppSection m_section;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_badge;
};

// The sidebar of the main window: the sections under "Browse", "Maintain" and a last
// group without a header, with the "Scan folders" button at the bottom. The selected row
// follows AppState::selectedSection both ways; badges follow the published lists.
// By keyboard it is one list: Tab reaches the selected row, the arrow keys (and Home, End)
// move the selection and the focus together.
// `state` outlives the view. Main thread.
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppState &state, QWidget *parent = nullptr);

    // The count a section's badge shows: groups for exact and review, records for the
    // quarantine (missing files included), 0 for every other section.
    [[nodiscard]] static int badgeCount(AppSection section, const AppState &state);

    [[nodiscard]] SidebarRow *row(AppSection section) const { return m_rows.value(section); }

private:
    void refreshSelection();
    void refreshBadges();
    void step(SidebarRow *from, int step);

    AppState &m_state;
    QButtonGroup *m_group;
    QHash<AppSection, SidebarRow *> m_rows;
    QPushButton *m_scanButton;
};

} // namespace vellomar::app

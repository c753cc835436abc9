#pragma once

#include "app/AppServices.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QSplitter;
class QVBoxLayout;

namespace vellomar::app {

class AppState;
class BusyIndicator;
class SidebarView;

// The main window's content once the legal gate is passed: the sidebar beside the screen
// of the selected section, a spinner while a scan runs (which the window places), and the
// application's one alert, "Something went wrong", shown while AppState::lastError holds a
// message and cleared by "OK". A section's screen is made anew whenever the section is
// selected. `state` outlives the view. Main thread.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState &state, AppServices services = {}, QWidget *parent = nullptr);
    ~ContentView() override;
    Q_DISABLE_COPY_MOVE(ContentView)

    [[nodiscard]] SidebarView *sidebar() const { return m_sidebar; }
    [[nodiscard]] QWidget *currentScreen() const { return m_screen; }
    // The scanning spinner in a box of fixed size, for the window to place in its title area
    // (the box keeps its size whether the spinner shows or not). Deleted with the view.
    [[nodiscard]] QWidget *scanningSlot() const { return m_scanningSlot; }
    // The open alert, if any.
    [[nodiscard]] QMessageBox *alert() const { return m_alert; }

private:
    void showSelectedScreen();
    void refreshAlert();

    AppState &m_state;
    AppServices m_services;
    SidebarView *m_sidebar;
    QVBoxLayout *m_detailLayout;
    QPointer<QWidget> m_scanningSlot;
    BusyIndicator *m_scanningIndicator;
    QWidget *m_screen = nullptr;
    QPointer<QMessageBox> m_alert;
};

// A small indeterminate spinning indicator.
class BusyIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

} // namespace vellomar::app

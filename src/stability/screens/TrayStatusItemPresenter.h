#pragma once

#include "stability/StatusItemPresenter.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vellomar::stability {

// The monitor's tray icon (QSystemTrayIcon) with its menu: the status line, "Open Vellomar",
// "Pause sampling"/"Resume sampling" and "Quit monitor". The status line is read afresh each
// time the menu is about to show. A click on the icon opens the main window. Main thread.
class TrayStatusItemPresenter final : public QObject, public StatusItemPresenter {
    Q_OBJECT
public:
    explicit TrayStatusItemPresenter(QObject *parent = nullptr);
    ~TrayStatusItemPresenter() override;
    Q_DISABLE_COPY_MOVE(TrayStatusItemPresenter)

    [[nodiscard]] bool isAvailable() const override;
    [[nodiscard]] bool isInstalled() const override;
    void install() override;
    void remove() override;
    void setMenu(const StatusMenu &menu) override;

    // For tests: the menu as last built, and the icon.
    [[nodiscard]] QMenu *menu() const { return m_menu.get(); }
    [[nodiscard]] QSystemTrayIcon *icon() const { return m_icon.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    StatusMenu m_current;
    QPointer<QAction> m_statusAction;
};

} // namespace vellomar::stability

/*
 * Keeps one menu for the presenter's whole life and creates or drops the tray icon around it.
 * setMenu() stores the given state and rebuilds the items, while install() attaches the menu to a
 * new icon, so the two may be called in either order. The icon's click and the refresh before
 * showing read the stored state when they happen; the menu items carry their own copies of the
 * callbacks.
 */
#include "stability/screens/TrayStatusItemPresenter.h"

#include "ui/SymbolIcons.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace vellomar::stability {

TrayStatusItemPresenter::TrayStatusItemPresenter(QObject *parent) : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("stabilityStatusMenu"));
    // Connected once, because rebuilding replaces the items and not the menu. Until the first
    // setMenu() both checks fail and nothing happens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_statusAction && m_current.statusLineNow)
            m_statusAction->setText(m_current.statusLineNow());
    });
}

// The icon goes before the menu it shows.
TrayStatusItemPresenter::~TrayStatusItemPresenter()
{
    m_icon.reset();
}

bool TrayStatusItemPresenter::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayStatusItemPresenter::isInstalled() const
{
    return m_icon != nullptr;
}

void TrayStatusItemPresenter::install()
{
    // A second call keeps the present icon.
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>(ui::symbolIcon(QStringLiteral("waveform.path.ecg")));
    m_icon->setObjectName(QStringLiteral("stabilityStatusItem"));
    m_icon->setToolTip(QStringLiteral("Vellomar Stability Monitor"));
    // The icon does not take ownership of the menu, so the menu outlives remove() and serves the
    // next install().
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A plain click opens the window; the context click shows the menu on its own.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && m_current.openMain)
            m_current.openMain();
    });
    m_icon->show();
}

void TrayStatusItemPresenter::remove()
{
    if (!m_icon)
        return;
    m_icon->hide();
    m_icon.reset();
}

void TrayStatusItemPresenter::setMenu(const StatusMenu &menu)
{
    m_current = menu;
    // Deletes the old items, which the menu owns; m_statusAction is a QPointer and turns null with
    // its item rather than dangling.
    m_menu->clear();
    QAction *status = m_menu->addAction(menu.statusLine);
    status->setObjectName(QStringLiteral("stabilityStatusLine"));
    status->setEnabled(false);
    m_statusAction = status;
    m_menu->addSeparator();
    QAction *open = m_menu->addAction(QStringLiteral("Open Vellomar"));
    open->setObjectName(QStringLiteral("stabilityMenuOpen"));
    open->setShortcut(QKeySequence(QStringLiteral("O")));
    QAction *toggle = m_menu->addAction(menu.paused ? QStringLiteral("Resume sampling") : QStringLiteral("Pause sampling"));
    toggle->setObjectName(menu.paused ? QStringLiteral("stabilityMenuResume") : QStringLiteral("stabilityMenuPause"));
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit monitor"));
    quit->setObjectName(QStringLiteral("stabilityMenuQuit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Q")));
    // The actions run after the menu has closed, never while it is tearing itself down.
    auto later = [this](const std::function<void()> &action) {
        // The callback is captured by value, as `menu` is gone by the time an item is clicked and
        // a rebuild may delete the item before the queued call runs. An empty callback does
        // nothing, and a call still queued when the presenter is destroyed is dropped.
        return [this, action] {
            if (action)
                QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
        };
    };
    // These connections end with their items at the next rebuild, so a click never runs a callback
    // twice.
    connect(open, &QAction::triggered, this, later(menu.openMain));
    connect(toggle, &QAction::triggered, this, later(menu.pauseOrResume));
    connect(quit, &QAction::triggered, this, later(menu.quitMonitor));
    if (m_icon)
        m_icon->setToolTip(QStringLiteral("Vellomar Stability Monitor"));
}

} // namespace vellomar::stability

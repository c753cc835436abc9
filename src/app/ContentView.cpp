#include "app/ContentView.h"

#include "ui/AlertTitle.h"
#include "ui/ScreenStyle.h"
#include "state/AppState.h"
#include "app/SectionScreens.h"
#include "app/SidebarView.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::app {

namespace {

// The widest the alert's message grows before it wraps.
constexpr int kAlertMessageMaxWidth = 520;
constexpr int kLabelTextMargin = 6;

// A message box makes its message only as wide as its longest word, so a one-line message
// would wrap on three lines. The message asks for the width of its longest line instead,
// up to a readable measure; longer lines wrap at spaces.
void sizeAlertToMessage(QMessageBox *alert)
{
    auto *message = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!message)
        return;
    const QFontMetrics metrics(message->font());
    int widest = 0;
    for (const QString &line : alert->informativeText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The label lays its text out with a small document margin on each side.
    message->setMinimumWidth(std::min(widest + 2 * kLabelTextMargin, kAlertMessageMaxWidth));
}

} // namespace

ContentView::ContentView(AppState &state, AppServices services, QWidget *parent)
    : QWidget(parent), m_state(state), m_services(services)
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(980, 620);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("contentSplitter"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);
    layout->addWidget(splitter);

    m_sidebar = new SidebarView(state, splitter);
    m_sidebar->setMinimumWidth(200);
    m_sidebar->setMaximumWidth(300);
    QPalette sidebarPalette = m_sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, ui::color::windowBackground().darker(104));
    m_sidebar->setPalette(sidebarPalette);
    splitter->addWidget(m_sidebar);

    auto *detail = new QWidget(splitter);
    detail->setObjectName(QStringLiteral("detailColumn"));
    m_detailLayout = new QVBoxLayout(detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    // The spinner stands in the window's title area (MainWindow puts scanningSlot() in the
    // corner of its menu bar), in room that is there whether a scan runs or not: a strip of
    // its own above the screen would push the whole screen down, away from under the pointer
    // that started the scan, and back up when it ends. The slot keeps its size while the
    // spinner hides.
    m_scanningSlot = new QWidget(this);
    m_scanningSlot->setObjectName(QStringLiteral("scanningSlot"));
    m_scanningSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scanningSlot->hide();
    auto *slotLayout = new QHBoxLayout(m_scanningSlot);
    slotLayout->setContentsMargins(12, 2, 12, 2);
    m_scanningIndicator = new BusyIndicator(m_scanningSlot);
    m_scanningIndicator->setObjectName(QStringLiteral("scanningIndicator"));
    m_scanningIndicator->setFixedSize(16, 16);
    ui::keepRoomWhenHidden(m_scanningIndicator);
    slotLayout->addWidget(m_scanningIndicator);
    m_scanningSlot->setFixedSize(m_scanningSlot->sizeHint());
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});

    m_scanningIndicator->setVisible(m_state.isScanning());
    connect(&m_state, &AppState::isScanningChanged, this,
            [this] { m_scanningIndicator->setVisible(m_state.isScanning()); });
    connect(&m_state, &AppState::selectedSectionChanged, this, &ContentView::showSelectedScreen);
    connect(&m_state, &AppState::lastErrorChanged, this, &ContentView::refreshAlert);
    showSelectedScreen();
    refreshAlert();
}

ContentView::~ContentView()
{
    // The slot lives in the window's menu bar once placed there.
    delete m_scanningSlot;
}

void ContentView::showSelectedScreen()
{
    const AppSection section = m_state.selectedSection();
    if (m_screen) {
        m_detailLayout->removeWidget(m_screen);
        m_screen->deleteLater();
        m_screen->hide();
    }
    m_screen = makeSectionScreen(section, m_state, m_services, this);
    m_detailLayout->addWidget(m_screen, 1);
    m_screen->show();
}

void ContentView::refreshAlert()
{
    const auto &message = m_state.lastError();
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        m_alert->setInformativeText(*message);
        sizeAlertToMessage(m_alert);
        return;
    }
    // The title heads the box as well: not every window manager shows a dialog's title.
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Something went wrong"),
                              QStringLiteral("Something went wrong"), QMessageBox::NoButton, window());
    m_alert->setObjectName(QStringLiteral("errorAlert"));
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setTextFormat(Qt::PlainText);
    m_alert->setInformativeText(*message);
    sizeAlertToMessage(m_alert);
    QPushButton *ok = m_alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setObjectName(QStringLiteral("errorAlertOKButton"));
    m_alert->setDefaultButton(ok);
    m_alert->setEscapeButton(ok);
    // However the alert goes away, the error is done with; the closing box is forgotten
    // first, so an error set right after gets an alert of its own.
    QMessageBox *shown = m_alert;
    connect(shown, &QMessageBox::finished, this, [this, shown] {
        if (m_alert == shown)
            m_alert = nullptr;
        m_state.setLastError(std::nullopt);
    });
    ui::keepTitleWhole(*m_alert);
    m_alert->open();
}

BusyIndicator::BusyIndicator(QWidget *parent) : QWidget(parent) {}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(ui::color::subtleFill(), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(ui::color::secondary(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_timer)
        m_timer = startTimer(50);
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}

void BusyIndicator::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    m_angle = (m_angle + 30) % 360;
    update();
}

} // namespace vellomar::app

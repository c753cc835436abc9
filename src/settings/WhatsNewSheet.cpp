/*
 * Presents release notes in a modal sheet and decides when that sheet may open. WhatsNewSheet is
 * the dialog alone and reports "Continue" through a callback; WhatsNewPresentation watches the
 * coordinator, the content widget and, for a while, the native window. All these triggers lead to
 * refresh, which compares the coordinator's current notes with the sheet on screen and then
 * closes, keeps, postpones or opens one. The version being shown is cleared whenever a sheet
 * finishes, so notes left unread can open again.
 */
#include "settings/WhatsNewSheet.h"

#include "settings/updates/UpdateCoordinator.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

namespace vellomar::settings {
namespace {

// The mark is aligned to the top so that it stays beside the first line when a long text wraps.
QWidget *bulletRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *mark = new QLabel(row);
    mark->setFixedWidth(14);
    mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mark->setContentsMargins(0, 3, 0, 0);
    // Drawn at the row's device pixel ratio, so the symbol stays sharp on high-density screens.
    mark->setPixmap(ui::symbolPixmap(QStringLiteral("sparkle"), 10, ui::color::appAccent(), row->devicePixelRatioF()));
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setFont(ui::textStyleFont(ui::TextStyle::callout));
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

// The entry is read only during construction, so it need not outlive the sheet. The callback must
// not be empty, because the button calls it without a test.
WhatsNewSheet::WhatsNewSheet(const ReleaseNotesEntry &entry, std::function<void()> onDismiss, QWidget *parent)
    : QDialog(parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("whatsNewSheet"));
    setWindowTitle(QStringLiteral("What’s new"));
    setFixedWidth(540);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(28, 26, 28, 20);
    headerLayout->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("What’s new").toUpper(), header);
    QFont captionFont = ui::textStyleFont(ui::TextStyle::caption2, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(captionFont);
    ui::applySecondaryColor(caption);
    auto *title = new QLabel(entry.title, header);
    title->setObjectName(QStringLiteral("whatsNewTitle"));
    title->setFont(ui::textStyleFont(ui::TextStyle::title2, QFont::Bold));
    title->setWordWrap(true);
    auto *version = new QLabel(QStringLiteral("Version ") + entry.version, header);
    version->setObjectName(QStringLiteral("whatsNewVersion"));
    version->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
    ui::applySecondaryColor(version);
    headerLayout->addWidget(caption);
    headerLayout->addWidget(title);
    headerLayout->addWidget(version);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("whatsNewBullets"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *bullets = new QWidget(scroll);
    auto *bulletsLayout = new QVBoxLayout(bullets);
    bulletsLayout->setContentsMargins(28, 20, 28, 20);
    bulletsLayout->setSpacing(14);
    for (const QString &bullet : entry.bullets)
        bulletsLayout->addWidget(bulletRow(bullet, bullets));
    bulletsLayout->addStretch();
    scroll->setWidget(bullets);
    // As tall as the bullets need, up to 340 points; beyond that they scroll.
    bullets->setFixedWidth(540);
    scroll->setMaximumHeight(340);
    // Bullets that need 200 points give a minimum of 200; bullets that need 500 give 340, equal to
    // the maximum, and the rest scrolls.
    scroll->setMinimumHeight(std::min(340, bullets->sizeHint().height()));
    layout->addWidget(scroll, 1);
    layout->addWidget(ui::makeDivider(this));

    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(28, 16, 28, 16);
    footerLayout->addStretch();
    auto *proceed = new QPushButton(QStringLiteral("Continue"), footer);
    ui::setAccessibilityIdentifier(proceed, QStringLiteral("whatsNewContinueButton"));
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    proceed->setMinimumHeight(32);
    proceed->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("6px 20px")));
    footerLayout->addWidget(proceed);
    layout->addWidget(footer);

    // The click does not close the sheet itself. It closes when refresh finds that the coordinator
    // has no notes left.
    connect(proceed, &QPushButton::clicked, this, [onDismiss = std::move(onDismiss)] { onDismiss(); });
}

void WhatsNewSheet::dismiss()
{
    done(QDialog::Accepted);
}

// Being a child of the content ties this object's life to it; the coordinator must outlive both.
WhatsNewPresentation::WhatsNewPresentation(UpdateCoordinator &coordinator, QWidget *content)
    : QObject(content), m_coordinator(coordinator), m_content(content)
{
    content->installEventFilter(this);
    connect(&coordinator, &UpdateCoordinator::whatsNewChanged, this, &WhatsNewPresentation::refresh);
    // Content that is already visible sent its show event before the filter was installed, so the
    // first look is taken here.
    if (content->isVisible())
        refresh();
}

// Events are observed and passed on to the base class, so the content and the window still receive
// them.
bool WhatsNewPresentation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Show)
        refresh();
    else if (m_awaitingExposure && event->type() == QEvent::Expose && watched == m_content->window()->windowHandle()
             && windowIsOnScreen())
        refresh();
    return QObject::eventFilter(watched, event);
}

// A dialog centres itself over its parent when it opens. Before the window manager has placed
// the main window its position is still the screen's corner, and the sheet would open there.
bool WhatsNewPresentation::windowIsOnScreen() const
{
    // The handle is null until the native window has been created, and that counts as not on
    // screen.
    const QWindow *window = m_content->window()->windowHandle();
    return window && window->isExposed();
}

// The order of the tests matters: withdrawn notes close a sheet even when the content is hidden,
// and a sheet already showing the right version is left alone before any waiting starts.
void WhatsNewPresentation::refresh()
{
    const auto &entry = m_coordinator.whatsNew();
    if (!entry) {
        if (m_sheet)
            m_sheet->dismiss();
        m_shownVersion.clear();
        return;
    }
    // The pointer alone is not enough, because a closed sheet can exist a little longer until its
    // deletion; the version is already cleared by then.
    if (m_sheet && m_shownVersion == entry->version)
        return;
    if (!m_content->isVisible())
        return;
    if (!windowIsOnScreen()) {
        // Opened once the window is exposed, over it (see windowIsOnScreen).
        if (QWindow *window = m_content->window()->windowHandle()) {
            // If there is no native window yet, nothing is armed here, and a later show event or
            // change of notes tries again.
            window->installEventFilter(this);
            m_awaitingExposure = true;
        }
        return;
    }
    // The wait is over, so the window filter is removed and later exposures no longer call
    // refresh.
    if (m_awaitingExposure) {
        m_awaitingExposure = false;
        if (QWindow *window = m_content->window()->windowHandle())
            window->removeEventFilter(this);
    }
    // If 1.2 is open and notes for 1.3 arrive, the old sheet closes first. Its finished signal
    // clears m_shownVersion at once, so the new version has to be stored after this step.
    if (m_sheet)
        m_sheet->dismiss();
    m_shownVersion = entry->version;
    // Only "Continue" marks the notes seen; a sheet closed any other way shows again next time.
    m_sheet = new WhatsNewSheet(*entry, [this] { m_coordinator.markWhatsNewSeen(); }, m_content->window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, [this] { m_shownVersion.clear(); });
    m_sheet->open();
}

} // namespace vellomar::settings

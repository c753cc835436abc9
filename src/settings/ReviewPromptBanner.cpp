/*
 * Shows an invitation to write a review and ends it in one of three ways: the review button, the
 * close button or a timer running out. All three record that the user was asked and then emit
 * `dismissed`; only the two buttons also settle the matter. The banner does not hide itself, so
 * whoever listens to the signal has to remove it. The timer runs only while the banner is shown.
 */
#include "settings/ReviewPromptBanner.h"

#include "state/ReviewPrompt.h"
#include "ui/Accessibility.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vellomar::settings {

using app::ReviewPrompt;

// The link opener is held as a function, so it can be exchanged without touching writeReview.
ReviewPromptBanner::ReviewPromptBanner(QWidget *parent, std::chrono::milliseconds autoHideAfter)
    : ui::RoundedPanel(12, parent), m_openUrl([](const QUrl &url) { (void)QDesktopServices::openUrl(url); })
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("reviewPromptBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    auto *star = new QLabel(this);
    star->setPixmap(ui::symbolPixmap(QStringLiteral("star"), 16, ui::color::appAccent(), devicePixelRatioF()));
    star->setAccessibleName(QString());
    auto *text = new QLabel(
        QStringLiteral("Getting your library under control? A short review helps other people find Vellomar."), this);
    text->setFont(ui::textStyleFont(ui::TextStyle::callout));
    text->setWordWrap(true);
    auto *write = new QPushButton(QStringLiteral("Write a review"), this);
    ui::setAccessibilityIdentifier(write, QStringLiteral("reviewPromptWriteButton"));
    write->setDefault(true);
    auto *close = new QPushButton(this);
    close->setFlat(true);
    close->setIcon(QIcon(ui::symbolPixmap(QStringLiteral("xmark"), 12, ui::color::secondary(), devicePixelRatioF())));
    ui::setAccessibilityIdentifier(close, QStringLiteral("reviewPromptDismissButton"));
    close->setAccessibleName(QStringLiteral("Dismiss review invitation"));
    close->setToolTip(QStringLiteral("Dismiss review invitation"));
    layout->addWidget(star);
    layout->addWidget(text, 1);
    layout->addSpacing(8);
    layout->addWidget(write);
    layout->addWidget(close);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 84));
    setGraphicsEffect(shadow);

    // One timeout per showing; a repeating timer would record and emit again for as long as the
    // banner stayed visible.
    m_autoHide.setSingleShot(true);
    m_autoHide.setInterval(autoHideAfter);
    // Left alone, the banner counts as asked but the user is not settled.
    connect(&m_autoHide, &QTimer::timeout, this, [this] {
        ReviewPrompt::recordAsked(QDateTime::currentDateTime());
        Q_EMIT dismissed();
    });
    connect(write, &QPushButton::clicked, this, &ReviewPromptBanner::writeReview);
    connect(close, &QPushButton::clicked, this, &ReviewPromptBanner::dismissInvitation);
}

void ReviewPromptBanner::showEvent(QShowEvent *event)
{
    ui::RoundedPanel::showEvent(event);
    // start begins the full interval again, so time from an earlier showing is not carried over.
    m_autoHide.start();
}

void ReviewPromptBanner::hideEvent(QHideEvent *event)
{
    // A banner hidden early must not count as asked when its time would have run out.
    m_autoHide.stop();
    ui::RoundedPanel::hideEvent(event);
}

void ReviewPromptBanner::writeReview()
{
    // Stopped first, so the timeout cannot record and emit a second time after the click.
    m_autoHide.stop();
    ReviewPrompt::recordAsked(QDateTime::currentDateTime());
    m_openUrl(ReviewPrompt::storeReviewURL());
    // Settles whether or not the link could be opened, because the opener returns no result.
    ReviewPrompt::settle();
    Q_EMIT dismissed();
}

void ReviewPromptBanner::dismissInvitation()
{
    m_autoHide.stop();
    ReviewPrompt::recordAsked(QDateTime::currentDateTime());
    ReviewPrompt::settle();
    // Comes last, so a listener finds both records already made.
    Q_EMIT dismissed();
}

} // namespace vellomar::settings

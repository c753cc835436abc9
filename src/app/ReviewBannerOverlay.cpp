/*
 * Keeps at most one review banner over the content, placing it when it is shown and again after
 * each resize, which it learns of through an event filter.
 */
#include "app/ReviewBannerOverlay.h"

#include "settings/ReviewPromptBanner.h"
#include "state/ReviewPrompt.h"

#include <QEvent>
#include <QWidget>

namespace vellomar::app {

ReviewBannerOverlay::ReviewBannerOverlay(QWidget *content) : QObject(content), m_content(content)
{
    content->installEventFilter(this);
    connect(&ReviewPrompt::notifier(), &ReviewPrompt::shouldShow, this, &ReviewBannerOverlay::show);
}

bool ReviewBannerOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void ReviewBannerOverlay::show()
{
    // Repeated requests are ignored while a banner exists. Deleting it clears the QPointer, so a
    // later request can make a new one.
    if (m_banner)
        return;
    m_banner = new settings::ReviewPromptBanner(m_content);
    connect(m_banner, &settings::ReviewPromptBanner::dismissed, this, [this] {
        if (m_banner)
            m_banner->deleteLater();
    });
    place();
    m_banner->show();
    m_banner->raise();
}

// Over the content, 20 points in from the sides and 16 up from the bottom.
void ReviewBannerOverlay::place()
{
    if (!m_banner)
        return;
    // Content 840 × 700 with a banner 60 high gives x 20, y 624 and width 800.
    const int width = std::max(0, m_content->width() - 40);
    const int height = m_banner->heightForWidth(width) > 0 ? m_banner->heightForWidth(width) : m_banner->sizeHint().height();
    m_banner->setGeometry(20, m_content->height() - 16 - height, width, height);
}

} // namespace vellomar::app

#pragma once

#include "settings/ReviewPromptBanner.h"

#include <QObject>
#include <QPointer>

namespace vellomar::app {

// Lays the review invitation over the bottom of the main content whenever ReviewPrompt asks
// for it, and removes it when the banner is dismissed. Owned by the content. Main thread.
class ReviewBannerOverlay final : public QObject {
    Q_OBJECT
public:
    explicit ReviewBannerOverlay(QWidget *content);

    [[nodiscard]] settings::ReviewPromptBanner *banner() const { return m_banner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void place();

    QWidget *m_content;
    QPointer<settings::ReviewPromptBanner> m_banner;
};

} // namespace vellomar::app

#pragma once

#include "ui/RoundedPanel.h"

#include <QTimer>

#include <QUrl>

#include <chrono>
#include <functional>

namespace vellomar::settings {

// The bottom banner that invites a review: "Write a review" opens the review page, the close
// button declines; both settle the invitation for good. Left alone it hides after
// `autoHideAfter` and counts as asked without settling. Emits `dismissed` when it should go.
// Main thread.
class ReviewPromptBanner final : public ui::RoundedPanel {
    Q_OBJECT
public:
    explicit ReviewPromptBanner(QWidget *parent = nullptr,
                                std::chrono::milliseconds autoHideAfter = std::chrono::seconds(30));

    // How the review page is opened (the desktop's browser unless a test says otherwise).
    void setUrlOpener(std::function<void(const QUrl &)> open) { m_openUrl = std::move(open); }

Q_SIGNALS:
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void writeReview();
    void dismissInvitation();

    QTimer m_autoHide;
    std::function<void(const QUrl &)> m_openUrl;
};

} // namespace vellomar::settings

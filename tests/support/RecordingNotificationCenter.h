#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace vellomar::platform {

// A notification center for tests: answers queries with `serverAvailable` and records posts.
class RecordingNotificationCenter final : public NotificationCenter {
public:
    void queryServer(QObject *context, std::function<void(bool available)> done) override
    {
        ++queries;
        QMetaObject::invokeMethod(
            context,
            [this, done = std::move(done), available = serverAvailable] {
                done(available);
                ++answered;
            },
            Qt::QueuedConnection);
    }
    void post(const QString &title, const QString &body) override { posts.append({title, body}); }

    bool serverAvailable = true;
    int queries = 0;
    // Queries whose answer was handled: once it equals `queries`, every post that was going
    // to be made has been.
    int answered = 0;
    QList<std::pair<QString, QString>> posts;
};

} // namespace vellomar::platform

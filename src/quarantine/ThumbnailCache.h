#pragma once

#include "core/MediaKind.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

namespace vellomar::quarantine {

// Square thumbnails for painted rows and cells, loaded on demand: a row asks while it is
// painted, so only what is on screen is ever decoded. The latest requests are served first
// (they are what the user sees after scrolling), older pending ones are dropped beyond a
// small queue, at most two decode at once on a private pool, and finished pictures stay in
// a bounded cache. Main thread; `ready` fires when a picture arrives.
class ThumbnailCache final : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailCache(int pixelSide, QObject *parent = nullptr);
    ~ThumbnailCache() override;

    // The picture of a photo or video when loaded; otherwise null, and a load is queued.
    [[nodiscard]] QImage picture(const QString &path, core::MediaKind kind);
    // The file's decoding ended without a picture (the placeholder stays for good).
    [[nodiscard]] bool hasFailed(const QString &path) const { return m_failed.contains(path); }

Q_SIGNALS:
    void ready(const QString &path);

private:
    struct Request {
        QString path;
        core::MediaKind kind;
    };
    void startNext();
    void finish(const QString &path, const QImage &image);

    int m_pixelSide;
    QCache<QString, QImage> m_pictures;
    QSet<QString> m_failed;
    QSet<QString> m_inFlight;
    QList<Request> m_pending;
    QThreadPool m_pool;
    // Cleared on destruction so that a late result never reaches a cache that is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vellomar::quarantine

#include "app/AppWorkers.h"

#include "media/MediaMetadataCache.h"
#include "previews/PreviewPool.h"
#include "stability/StabilityHistoryWriter.h"
#include "ui/ThumbnailImage.h"

namespace vellomar::app {

AppWorkers::AppWorkers()
    : m_thumbnails(ui::makeThumbnailPool()), m_previews(previews::makePreviewDecodePool()),
      m_history(stability::StabilityHistoryWriter::makeWorker()), m_metadata(std::make_unique<media::MediaMetadataCache>())
{
    m_lookups.setObjectName(QStringLiteral("appLookups"));
    // One at a time: a screen asks again only for its newest record, and skips the rest.
    m_lookups.setMaxThreadCount(1);
    ui::setThumbnailPool(m_thumbnails.get());
    previews::setPreviewDecodePool(m_previews.get());
    stability::StabilityHistoryWriter::setWorker(m_history.get());
    media::MediaMetadataCache::setShared(m_metadata.get());
}

AppWorkers::~AppWorkers()
{
    // Queued look-ups and decodes would answer nobody; the ones running hold only copies, so
    // they are waited for rather than cut short.
    ui::setThumbnailPool(nullptr);
    previews::setPreviewDecodePool(nullptr);
    for (QThreadPool *pool : {&m_lookups, m_thumbnails.get(), m_previews.get()}) {
        pool->clear();
        pool->waitForDone();
    }
    // The compare view's metadata reads likewise: its destruction waits for the running ones.
    media::MediaMetadataCache::setShared(nullptr);
    m_metadata.reset();
    // The history's changes are the user's record: every one asked for is written, in order,
    // before the application goes (replacing the worker drains it).
    stability::StabilityHistoryWriter::setWorker(nullptr);
}

} // namespace vellomar::app

#pragma once

#include <QThreadPool>

#include <memory>

namespace vellomar::media {
class MediaMetadataCache;
}

namespace vellomar::app {

// The application's own worker threads, one pool per kind of work, so that short work never
// waits behind long work of another kind. VellomarApp makes them before the window and drains
// them once the window has gone and before the state does. Screens get the look-up pool
// through AppServices; the thumbnail, preview and stability history pools are installed where
// their engines ask for them (ui::thumbnailPool(), previews::previewDecodePool(),
// StabilityHistoryWriter) for as long as this object lives, and so is the compare view's
// metadata cache (media::MediaMetadataCache::shared()). Main thread.
class AppWorkers final {
public:
    AppWorkers();
    ~AppWorkers();
    Q_DISABLE_COPY_MOVE(AppWorkers)

    // Short look-ups whose answer a screen shows as soon as it comes (the Quarantine detail
    // pane's Live clip): one thread, apart from the screens' long arrangements.
    [[nodiscard]] QThreadPool &lookups() { return m_lookups; }

private:
    QThreadPool m_lookups;
    std::unique_ptr<QThreadPool> m_thumbnails;
    std::unique_ptr<QThreadPool> m_previews;
    std::unique_ptr<QThreadPool> m_history;
    std::unique_ptr<media::MediaMetadataCache> m_metadata;
};

} // namespace vellomar::app

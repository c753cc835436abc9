#include "duplicates/ComparePhotoLoader.h"

#include "media/ImageDecoder.h"
#include "previews/PreviewPool.h"

#include <QtConcurrent>

namespace vellomar::duplicates {

ComparePhotoLoader::ComparePhotoLoader(QObject *parent, Decoder decoder)
    : QObject(parent), m_decoder(decoder ? std::move(decoder) : Decoder(&ComparePhotoLoader::decodeImage))
{
}

ComparePhotoLoader::~ComparePhotoLoader()
{
    cancelLoad();
}

QImage ComparePhotoLoader::decodeImage(const QString &path)
{
    // Every format, the fallbacks included, decodes within the bound: a whole-file decode
    // of a 100-megapixel photo would hold gigabytes for a picture drawn at screen size.
    return media::decodeImage(path, kMaxPixelSize);
}

void ComparePhotoLoader::load(const QString &path)
{
    if (path == m_path && (m_loading || !m_image.isNull()))
        return;
    cancelLoad();
    m_path = path;
    m_image = QImage();
    m_loading = true;
    Q_EMIT changed();

    m_watcher = new QFutureWatcher<QImage>(this);
    QFutureWatcher<QImage> *watcher = m_watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return;
        m_watcher = nullptr;
        m_loading = false;
        m_image = watcher->future().isValid() && watcher->future().resultCount() > 0 ? watcher->future().result()
                                                                                      : QImage();
        Q_EMIT changed();
    });
    // The pool skips a task whose future was cancelled before a thread took it up.
    watcher->setFuture(QtConcurrent::run(previews::previewDecodePool(), m_decoder, path));
}

void ComparePhotoLoader::cancelLoad()
{
    if (!m_watcher)
        return;
    // Stepping quickly through pairs would otherwise queue a decode for every picture passed
    // over. A decode that has not started never runs; one that has cannot stop halfway, and
    // its result is simply never published.
    m_watcher->future().cancel();
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

} // namespace vellomar::duplicates

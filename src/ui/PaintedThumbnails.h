#pragma once

#include "core/MediaKind.h"
#include "ui/ThumbnailCache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

template <typename T>
class QFutureWatcher;

namespace vellomar::ui {

// Thumbnails for a view that paints its cells itself (no widget per cell). Pictures come from
// and go to the process's one `ThumbnailCache`; a file's key (with its modification time) is
// read, and the picture decoded when the store lacks it, on the one thumbnail pool, so painting
// never touches the disk. This object only keeps track of its own view's loads. A view brackets each painting with
// beginPaint()/endPaint(): a load asked for before and not asked for again in a painting of
// the whole view belongs to a cell that left the screen, and is dropped unless it has already
// begun. Main thread; `ready` fires when one of its pictures arrives.
class PaintedThumbnails final : public QObject {
    Q_OBJECT
public:
    explicit PaintedThumbnails(int pixelSide, QObject *parent = nullptr);
    ~PaintedThumbnails() override;
    Q_DISABLE_COPY_MOVE(PaintedThumbnails)

    // The picture of a photo or video when stored; otherwise null, and a load is started.
    [[nodiscard]] QImage picture(const QString &path, core::MediaKind kind);
    // The file's decoding ended without a picture (the placeholder stays for good).
    [[nodiscard]] bool hasFailed(const QString &path) const;

    void beginPaint();
    // `wholeView`: the painting covered every visible cell, so what it did not ask for is gone.
    void endPaint(bool wholeView);

    [[nodiscard]] int pixelSide() const { return m_pixelSide; }
    [[nodiscard]] qsizetype loadsInFlight() const { return m_loads.size(); }

Q_SIGNALS:
    void ready();

private:
    void cancel(const QString &path);

    int m_pixelSide;
    // Learnt from each file's first load; painting never reads the disk.
    QHash<QString, ThumbnailCache::Key> m_keys;
    QHash<QString, QFutureWatcher<ThumbnailCache::Key> *> m_loads;
    QSet<QString> m_askedThisPaint;
};

} // namespace vellomar::ui

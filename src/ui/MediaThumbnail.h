#pragma once

#include "core/MediaKind.h"

#include <QImage>
#include <QString>
#include <QUuid>
#include <QWidget>

class QTimer;
template <typename T>
class QFutureWatcher;

namespace vellomar::ui {

// A square tile that shows one file: a picture for photos and videos, decoded in the
// background at twice the tile's side and cropped to fill the square; a symbol for every
// other kind. While a photo has no picture (loading, or it could not be decoded) the tile
// shows a small spinning indicator; a video without a picture shows the "film" symbol.
//
// Main thread only. Loading starts when the tile is shown: a picture already in the shared
// `ThumbnailCache` is shown at once, anything else is decoded on a shared low-priority pool;
// its result comes back to the main thread, goes into the cache and is applied only while the
// load's token is still the tile's, so a tile whose file changed never shows the old file's
// picture. A load not yet begun when the tile is hidden, given another file or destroyed
// never runs; one already running finishes unwatched. Lists that recycle tiles therefore
// decode only what they show. Failures are silent (the placeholder stays).
class MediaThumbnail final : public QWidget {
    Q_OBJECT
public:
    MediaThumbnail(const QString &path, core::MediaKind kind, int side, QWidget *parent = nullptr);
    ~MediaThumbnail() override;
    Q_DISABLE_COPY_MOVE(MediaThumbnail)

    // Shows another file. The current picture is dropped at once, and a new load starts when
    // the tile is visible. Showing the same file and kind again changes nothing.
    void setFile(const QString &path, core::MediaKind kind);

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] core::MediaKind kind() const { return m_kind; }
    [[nodiscard]] int side() const { return m_side; }
    // The side of the picture in pixels: twice the tile's side, more on denser screens.
    [[nodiscard]] int pixelSide() const;
    // The loaded picture (null while none), in device pixels, square.
    [[nodiscard]] QImage picture() const { return m_picture; }
    // A load for the current file is in flight.
    [[nodiscard]] bool isLoading() const { return !m_loadToken.isNull(); }

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    // A load for the current file finished and its result (a picture or none) was applied.
    void loadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    [[nodiscard]] bool loadsPicture() const;
    void startLoad();
    void cancelLoad();
    void applyLoad(const QUuid &token, const QImage &image, bool announce);
    void updateSpinner();

    QString m_path;
    core::MediaKind m_kind;
    int m_side;
    QImage m_picture;
    // The token of the load whose result may still be applied; null when none runs.
    QUuid m_loadToken;
    // A load for the current file has finished (with or without a picture).
    bool m_loaded = false;
    // Watches the load in flight; owned by the tile, so its result can never reach a tile
    // that is gone.
    QFutureWatcher<QImage> *m_watcher = nullptr;
    QTimer *m_spinnerTimer = nullptr;
    int m_spinnerStep = 0;
};

} // namespace vellomar::ui

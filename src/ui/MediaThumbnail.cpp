/*
 * Runs one tile through showing, loading, applying and painting. Showing the tile or changing its
 * file starts a load, which either finds the picture in the shared cache or decodes it on the
 * pool; applyLoad then stores the result and repaints. The load token ties these steps together:
 * it is set when a load starts, and cleared when the load is applied or cancelled, so a result
 * carrying another token is dropped. Painting reads only the current state and never starts a
 * load.
 */
#include "ui/MediaThumbnail.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/KindPresentation.h"
#include "ui/ThumbnailCache.h"
#include "ui/ThumbnailImage.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vellomar::ui {

namespace {

constexpr double kCornerRadius = 10.0;

} // namespace

MediaThumbnail::MediaThumbnail(const QString &path, core::MediaKind kind, int side, QWidget *parent)
    : QWidget(parent), m_path(path), m_kind(kind), m_side(side)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

MediaThumbnail::~MediaThumbnail()
{
    cancelLoad();
}

QSize MediaThumbnail::sizeHint() const
{
    return {m_side, m_side};
}

void MediaThumbnail::setFile(const QString &path, core::MediaKind kind)
{
    if (path == m_path && kind == m_kind)
        return;
    cancelLoad();
    m_path = path;
    m_kind = kind;
    // Dropped at once rather than kept until the new load lands: the tile must never show
    // one file's picture under another file's name.
    m_picture = QImage();
    m_loaded = false;
    // A hidden tile waits: with m_loaded false and no token, the next showEvent starts the load.
    if (isVisible())
        startLoad();
    updateSpinner();
    update();
}

bool MediaThumbnail::loadsPicture() const
{
    return m_kind == core::MediaKind::photo || m_kind == core::MediaKind::video;
}

void MediaThumbnail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_loaded is also true after a failed decode, so showing the tile again does not retry a file
    // that gave no picture. Kinds without pictures never set it, but startLoad returns at once for
    // them.
    if (!m_loaded && m_loadToken.isNull())
        startLoad();
    updateSpinner();
}

void MediaThumbnail::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // An unfinished load is abandoned; the next showing starts it again.
    cancelLoad();
    updateSpinner();
}

int MediaThumbnail::pixelSide() const
{
    // The factor never falls below 2: a side of 45 gives 90 at a screen ratio of 1 or 1.5, and 102
    // at 2.25, where 101.25 is rounded up.
    return static_cast<int>(std::ceil(m_side * std::max(2.0, devicePixelRatioF())));
}

void MediaThumbnail::startLoad()
{
    if (!loadsPicture() || m_path.isEmpty())
        return;
    const QUuid token = QUuid::createUuid();
    m_loadToken = token;
    // The key is taken before decoding and used again for the insert, so the picture is filed
    // under the state the file had when the load began. A stored null image counts as a hit too:
    // it is applied as "no picture" and nothing is decoded.
    const ThumbnailCache::Key key = ThumbnailCache::keyFor(m_path, m_kind, pixelSide());
    if (const std::optional<QImage> stored = ThumbnailCache::shared().find(key)) {
        // Applied now, so a tile scrolled back into view never flashes its placeholder; the
        // signal still comes from the event loop, as it does after a decode.
        applyLoad(token, *stored, false);
        QMetaObject::invokeMethod(this, &MediaThumbnail::loadFinished, Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token, key] {
        const QFuture<QImage> future = watcher->future();
        // A cancelled future can finish without a result, and asking it for one is not allowed, so
        // the count is checked first.
        const QImage image = future.resultCount() > 0 ? future.result() : QImage();
        if (watcher == m_watcher)
            m_watcher = nullptr;
        watcher->deleteLater();
        if (token != m_loadToken)
            return;
        ThumbnailCache::shared().insert(key, image);
        applyLoad(token, image, true);
    });
    // The future is set only after the connection is made, so even a load that finishes at once is
    // noticed.
    watcher->setFuture(QtConcurrent::run(thumbnailPool(), &loadThumbnailImage, m_path, m_kind, key.pixelSide));
}

// Clearing the token is what makes a late result worthless; disconnecting the watcher keeps its
// finished handler from running for this tile. deleteLater is used because the watcher may still
// have events queued.
void MediaThumbnail::cancelLoad()
{
    if (m_loadToken.isNull())
        return;
    m_loadToken = QUuid();
    if (m_watcher) {
        // Stops a load that has not started yet; a running one finishes unwatched.
        m_watcher->disconnect(this);
        m_watcher->cancel();
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

// The token is cleared and the picture stored before the signal goes out, so a slot that asks
// isLoading() or calls setFile() meets a tile that is already settled.
void MediaThumbnail::applyLoad(const QUuid &token, const QImage &image, bool announce)
{
    if (token != m_loadToken)
        return;
    m_loadToken = QUuid();
    m_loaded = true;
    m_picture = image;
    updateSpinner();
    update();
    if (announce)
        Q_EMIT loadFinished();
}

void MediaThumbnail::updateSpinner()
{
    // Only photos spin, and they keep spinning after a failed decode, since the test looks at the
    // picture and not at m_loaded. The timer is created on first need, so other tiles carry none.
    // Twelve steps of 80 ms make one turn in just under a second.
    const bool spinning = isVisible() && m_kind == core::MediaKind::photo && m_picture.isNull();
    if (spinning && !m_spinnerTimer) {
        m_spinnerTimer = new QTimer(this);
        m_spinnerTimer->setInterval(80);
        connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
            m_spinnerStep = (m_spinnerStep + 1) % 12;
            update();
        });
    }
    if (!m_spinnerTimer)
        return;
    if (spinning && !m_spinnerTimer->isActive())
        m_spinnerTimer->start();
    else if (!spinning)
        m_spinnerTimer->stop();
}

void MediaThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, m_side, m_side);
    QPainterPath shape;
    shape.addRoundedRect(tile, kCornerRadius, kCornerRadius);

    QColor wash = ui::color::appAccent();
    wash.setAlphaF(0.08);
    painter.fillPath(shape, wash);

    painter.save();
    painter.setClipPath(shape);
    if (!m_picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(tile, m_picture);
    } else if (m_kind == core::MediaKind::photo) {
        // A small indeterminate spinner: twelve strokes, the brightest one turning.
        const QPointF centre = tile.center();
        const double outer = m_side * 0.14;
        const double inner = outer * 0.5;
        painter.translate(centre);
        for (int i = 0; i < 12; ++i) {
            QColor stroke = palette().color(QPalette::WindowText);
            // Adding 12 before the second remainder is needed because % keeps the sign in C++. At
            // step 3, stroke 3 gives 0 and an alpha of 0.15, while stroke 2 gives -1, then 11, and
            // an alpha of 0.75. The bright stroke therefore moves on by one with each step.
            stroke.setAlphaF(0.15 + 0.6 * (((i - m_spinnerStep) % 12 + 12) % 12) / 11.0);
            painter.setPen(QPen(stroke, qMax(1.5, m_side / 40.0), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
            painter.rotate(30);
        }
    } else {
        const double factor = m_kind == core::MediaKind::code ? 0.28 : 0.32;
        // For a side of 40 the glyph is 13 pixels, or 11 for code, whose symbol is drawn smaller.
        const int glyph = qMax(1, qRound(m_side * factor));
        const QString symbol = kindSymbol(m_kind);
        const QPixmap pixmap = ui::symbolPixmap(symbol, glyph, ui::color::appAccent(), devicePixelRatioF());
        // The pixmap holds device pixels; its logical size is needed to centre it in the tile's
        // coordinates.
        const QSizeF logical = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(tile.center().x() - logical.width() / 2, tile.center().y() - logical.height() / 2),
                           pixmap);
    }
    // Drops the clip and the spinner's translation and rotation, so the border below is drawn in
    // plain tile coordinates.
    painter.restore();

    painter.setPen(QPen(ui::color::subtleFill(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen one unit wide straddles its path, so the outline is moved in by half a unit to lie
    // wholly inside the tile.
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace vellomar::ui

/*
 * Turns a symbol name into a theme icon name, an icon or a tinted picture. symbolPixmap() looks in
 * QPixmapCache first; on a miss it asks symbolIcon(), which tries the theme name from
 * themeIconName() and falls back to the bundled SVG. The name table is built once and only read
 * afterwards. The pixmap cache is shared by the whole process, so the keys here carry a prefix of
 * their own.
 */
#include "ui/SymbolIcons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>

// Resources of a static library are only linked when something names them.
static void initialiseBundledIcons()
{
    // The lambda runs on the first call alone. The function stands outside the namespace because
    // Q_INIT_RESOURCE declares the resource's initialiser in the enclosing scope; inside
    // vellomar::ui the declared name would not match the real one and would not link.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    Q_UNUSED(done);
}

namespace vellomar::ui {
namespace {

const QHash<QString, QString> &themeNames()
{
    // Several symbols may share a theme icon, so the table cannot be read backwards:
    // "chevron.right" and "arrow.right" both give "go-next-symbolic". If a key is entered twice,
    // the later entry wins.
    static const QHash<QString, QString> table = {
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-paged-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("archivebox"), QStringLiteral("package-x-generic-symbolic")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore-symbolic")},
        {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder-templates-symbolic")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("photo"), QStringLiteral("image-x-generic-symbolic")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("doc.text"), QStringLiteral("text-x-generic-symbolic")},
        {QStringLiteral("doc"), QStringLiteral("x-office-document-symbolic")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("text-x-script-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("emblem-default-symbolic")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new-symbolic")},
        {QStringLiteral("square.on.square.dashed"), QStringLiteral("edit-select-all-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("waveform"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("rotate.left"), QStringLiteral("object-rotate-left-symbolic")},
        {QStringLiteral("rotate.right"), QStringLiteral("object-rotate-right-symbolic")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen-symbolic")},
        {QStringLiteral("star"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("sparkle"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("utilities-system-monitor-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal-symbolic")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up-symbolic")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down-symbolic")},
        {QStringLiteral("list.bullet"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download-symbolic")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("view-sort-descending-symbolic")},
        {QStringLiteral("arrow.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom-out-symbolic")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom-in-symbolic")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("emblem-ok-symbolic")},
    };
    return table;
}

} // namespace

QString themeIconName(const QString &symbolName)
{
    // value() gives an empty string for a missing name, which symbolIcon() takes to mean that
    // there is no theme icon to try.
    return themeNames().value(symbolName);
}

QIcon symbolIcon(const QString &symbolName)
{
    // Must come before the exists() test below, which can find a ":/icons/" path only once the
    // resources are registered.
    initialiseBundledIcons();
    const QString bundled = QStringLiteral(":/icons/") + symbolName + QStringLiteral(".svg");
    // A QIcon made from a missing file need not be null, so the file is tested first.
    // symbolPixmap() relies on isNull() to recognise an unknown symbol.
    const QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    const QString themeName = themeIconName(symbolName);
    if (!themeName.isEmpty() && QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName, fallback);
    // Also reached by a name the table lacks, so a bundled SVG is enough to make a symbol work.
    return fallback;
}

// The key names everything that changes the pixels, including the icon theme, so a theme switch
// misses the old entries instead of showing them. "eye" at 16 pixels in opaque red at ratio 2
// gives "vellomar.symbol/eye/16/ffff0000/2/" and then the theme's name. Anything new that affects
// the drawing has to join the key.
QPixmap symbolPixmap(const QString &symbolName, int pixelSize, const QColor &tint, qreal devicePixelRatio)
{
    // Painted rows ask for the same few symbols many times a frame: drawing each from its SVG
    // again made one screenful of Quarantine rows cost more than a frame.
    const QString key = QStringLiteral("vellomar.symbol/%1/%2/%3/%4/%5")
                            .arg(symbolName)
                            .arg(pixelSize)
                            .arg(tint.rgba(), 0, 16)
                            .arg(devicePixelRatio)
                            .arg(QIcon::themeName());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QIcon icon = symbolIcon(symbolName);
    const QSize size(pixelSize, pixelSize);
    // The pixmap is sized in device pixels: 16 at ratio 2 makes 32, and 15 at ratio 1.5 makes
    // 22.5, rounded to 23. Setting the ratio next lets the painter below work in
    // device-independent units.
    QPixmap result(size * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels. They must be clear before drawing, since the tint later
    // lands wherever there is any alpha.
    result.fill(Qt::transparent);
    // An unknown symbol still gets a pixmap of the full size, so a layout keeps its place. The
    // blank is not cached.
    if (icon.isNull())
        return result;
    const QPixmap shape = icon.pixmap(size, devicePixelRatio);
    QPainter painter(&result);
    // QIcon may return a pixmap smaller than asked for; the target rectangle stretches it over the
    // whole square.
    painter.drawPixmap(QRect(QPoint(0, 0), size), shape);
    // Symbols are monochrome: keep the shape's coverage and paint it in the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The tint's own alpha counts too: an edge pixel covered by half, under a tint of 0.35 alpha,
    // ends at about 0.175.
    painter.fillRect(QRect(QPoint(0, 0), size), tint);
    // Painting has to end before the pixmap is shared, because copying one that is still being
    // painted copies all its pixels.
    painter.end();
    QPixmapCache::insert(key, result);
    return result;
}

} // namespace vellomar::ui

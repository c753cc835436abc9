/*
 * Paints the parts of a record that the views have in common, each into a rectangle the caller has
 * already worked out. Whatever changes the pen, brush, font or clip does so between save and
 * restore, so the caller's painter comes back as it was. Pictures come from the thumbnail store
 * passed in, so the same tile can look different on a later repaint.
 */
#include "quarantine/RecordPainting.h"

#include "quarantine/QuarantineBrowserModel.h"
#include "ui/PaintedThumbnails.h"
#include "ui/KindPresentation.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace vellomar::quarantine {

QFont sourceBadgeFont()
{
    return ui::textStyleFont(ui::TextStyle::caption2, QFont::DemiBold);
}

QSize sourceBadgeSize(core::QuarantineSource source)
{
    // The row layout measures its badge with the same 12 and 4 of padding, so change both together
    // or the painted text no longer fits its capsule.
    const QFontMetrics metrics(sourceBadgeFont());
    return {metrics.horizontalAdvance(sourceBadgeText(source)) + 12, metrics.height() + 4};
}

void paintSourceBadge(QPainter &painter, const QRect &rect, core::QuarantineSource source)
{
    const QColor colour = source == core::QuarantineSource::rules ? ui::color::appAccent() : ui::color::secondary();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color::withOpacity(colour, 0.14));
    const qreal radius = rect.height() / 2.0;
    painter.drawRoundedRect(rect, radius, radius);
    // The capsule was filled without a pen, and text is drawn with the pen, so it has to be set
    // again here.
    painter.setPen(colour);
    painter.setFont(sourceBadgeFont());
    painter.drawText(rect, Qt::AlignCenter, sourceBadgeText(source));
    painter.restore();
}

void paintSelectionToggle(QPainter &painter, const QRect &rect, bool selected)
{
    const QString symbol = selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QColor colour = selected ? ui::color::appAccent() : ui::color::withOpacity(ui::color::secondary(), 0.45);
    // The pixmap is made as wide as the rectangle and stretched to fill it, so a rectangle that is
    // not square distorts the circle.
    painter.drawPixmap(rect, ui::symbolPixmap(symbol, rect.width(), colour, painter.device()->devicePixelRatioF()));
}

void paintRecordThumbnail(QPainter &painter, const QRect &rect, const core::QuarantineRecord &record,
                          ui::PaintedThumbnails &thumbnails, qreal radius)
{
    const core::MediaKind kind = recordKind(record);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clip);
    painter.fillRect(rect, ui::color::subtleFill());
    const QImage picture = thumbnails.picture(record.quarantinePath, kind);
    if (!picture.isNull()) {
        // The image is stretched over the whole tile, whatever its proportions.
        painter.drawImage(rect, picture);
    } else if (kind != core::MediaKind::photo || thumbnails.hasFailed(record.quarantinePath)) {
        const QString symbol = kind == core::MediaKind::video ? QStringLiteral("film") : ui::kindSymbol(kind);
        const int side = rect.width() / 2;
        const QRect symbolRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        painter.drawPixmap(symbolRect,
                           ui::symbolPixmap(symbol, side, ui::color::secondary(), painter.device()->devicePixelRatioF()));
    }
    painter.restore();
}

void paintSelectionOutline(QPainter &painter, const QRect &rect, bool focused, bool selected, qreal radius)
{
    if (!focused && !selected)
        return;
    const qreal width = focused ? 3 : 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focused ? ui::color::appAccent() : ui::color::withOpacity(ui::color::appAccent(), 0.5), width));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the width keeps it inside: 3
    // wide gives 1.5, and a 48-point picture gets a 45-point path.
    const qreal inset = width / 2;
    painter.drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

} // namespace vellomar::quarantine

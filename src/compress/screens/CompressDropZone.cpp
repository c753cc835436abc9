/*
 * Lays out the drop area and turns a drag into paths for the callback given at construction. The
 * same filter, localFiles(), decides whether an entering drag is accepted and which paths a drop
 * yields. A single flag, m_targeted, carries the drag state from the event handlers to the
 * painting, which draws a stronger border and fill while it is set.
 */
#include "compress/screens/CompressDropZone.h"

#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vellomar::compress::screens {

// The button is created here but its click is not connected; chooseButton() hands it out for that.
// addOne must hold a callable, since addDropped() calls it without a check.
CompressDropZone::CompressDropZone(std::function<void(const QString &)> addOne, QWidget *parent)
    : QWidget(parent), m_addOne(std::move(addOne)), m_choose(new QPushButton(QStringLiteral("Choose Files…"), this))
{
    setObjectName(QStringLiteral("compressDropZone"));
    setAccessibleName(QStringLiteral("Drop photos, videos, or a whole folder here"));
    setAcceptDrops(true);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 20, 0, 20);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignHCenter);

    auto *symbol = new QLabel(this);
    symbol->setPixmap(ui::symbolPixmap(QStringLiteral("arrow.down.circle"), 30, ui::color::appAccent(),
                                       devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Drop photos, videos, or a whole folder here"), this);
    title->setFont(ui::textStyleFont(ui::TextStyle::headline));
    auto *caption =
        new QLabel(QStringLiteral("Folders are searched for photos and video. Everything else is ignored."), this);
    caption->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(caption);
    m_choose->setObjectName(QStringLiteral("compressChooseButton"));
    for (QWidget *line : std::initializer_list<QWidget *>{symbol, title, caption, m_choose})
        stack->addWidget(line, 0, Qt::AlignHCenter);
}

QStringList CompressDropZone::localFiles(const QMimeData &data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    // Other URLs in a mixed drag are skipped, so one local file among web links is enough for the
    // drag to be accepted.
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void CompressDropZone::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

void CompressDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (localFiles(*event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    setTargeted(true);
}

void CompressDropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    setTargeted(false);
}

// One addition per dropped item, in order, so the note left afterwards is the last item's.
void CompressDropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
    setTargeted(false);
    event->acceptProposedAction();
    addDropped(*event->mimeData());
}

void CompressDropZone::addDropped(const QMimeData &data)
{
    for (const QString &path : localFiles(data))
        m_addOne(path);
}

void CompressDropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = m_targeted ? 2 : 1;
    // A stroke is centred on its path, so the box moves in by half the pen width to keep the
    // border inside the widget: 1 when targeted, 0.5 otherwise.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    painter.fillPath(path, ui::color::withOpacity(ui::color::appAccent(), m_targeted ? 0.12 : 0.05));
    // The dash pattern below divides by the pen width: {6, 4} at width 1, {3, 2} at width 2, so
    // the dashes keep their length when the border thickens.
    QPen pen(m_targeted ? ui::color::appAccent() : ui::color::subtleFill(), width);
    // Six drawn, four gap, in points: Qt counts dashes in pen widths.
    pen.setDashPattern({6 / width, 4 / width});
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace vellomar::compress::screens

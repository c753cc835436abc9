/*
 * Paints a progress ring with QPainter and keeps a status line and a path line under it in step
 * with it. OrbitProgressView::setProgress passes one progress value to the ring, the ring's
 * accessible description and both labels. The ring stores the value and works out its arc, orbits
 * and centre figure afresh from it on each paint. The turning is computed from the wall clock, not
 * from a frame counter, so the frame timer only asks for repaints and a late frame does not slow
 * the motion.
 */
#include "utilities/screens/OrbitProgressView.h"

#include "ui/Accessibility.h"
#include "ui/ElidedLabel.h"
#include "ui/ScreenStyle.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "utilities/UtilitySessionTexts.h"
#include "utilities/screens/OrbitProgressStyle.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vellomar::utilities {
namespace {

// Both widths are also taken off the squares the arcs run on: QPainter centres a stroke on its
// path, so half of it falls outside. With a side of 200 the track square is 190 wide and its
// stroke covers radius 90 to 100, just inside the widget.
constexpr double kTrackWidth = 10;
constexpr double kOrbitWidth = 4;

// The animation clock counts from 1 January 2001, so the ring's phase is the same wherever
// it is drawn.
double clockSeconds()
{
    // Worked out once, on the first call, and in UTC so that the local time zone does not shift
    // the phase.
    static const qint64 origin = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - origin) / 1000.0;
}

// The switch has no default, which lets a compiler warn when a new colour is not handled; the last
// return is for a value outside the enumerators.
QColor arcColor(orbit::ArcColor color)
{
    switch (color) {
    case orbit::ArcColor::dimAccent: return ui::color::withOpacity(ui::color::appAccent(), 0.45);
    case orbit::ArcColor::accent: return ui::color::appAccent();
    case orbit::ArcColor::orange: return QColor(255, 149, 0);
    case orbit::ArcColor::secondary: return ui::color::secondary();
    }
    return ui::color::appAccent();
}

// Callers pass a QRect, which becomes a QRectF here, so the centre of a 200 pixel side is 100.0;
// QRect's own integer centre would be 99 and put the ring off by a pixel.
QRectF centredSquare(const QRectF &bounds, double side)
{
    return {bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side};
}

// Qt angles run counter-clockwise from three o'clock in 1/16 degree; these take a fraction of
// the circle measured clockwise from `startDegrees` (clockwise from twelve o'clock).
void drawArc(QPainter &painter, const QRectF &square, double startDegrees, double fromFraction, double toFraction)
{
    // For an orbit arc from 0.08 to 0.42 turned by 20 degrees, start is 90 - 20 - 28.8 = 41.2
    // degrees and span is -122.4, passed on as 659 and -1958 sixteenths. With zero for both start
    // values the arc begins at 90, Qt's twelve o'clock.
    const double start = 90.0 - startDegrees - fromFraction * 360.0;
    // Negative because Qt draws a positive span counter-clockwise.
    const double span = -(toFraction - fromFraction) * 360.0;
    painter.drawArc(square, qRound(start * 16), qRound(span * 16));
}

} // namespace

OrbitRing::OrbitRing(int side, QWidget *parent) : QWidget(parent), m_side(side)
{
    // The size never follows a layout, so the drawing code can use m_side and rect() side by side.
    setFixedSize(side, side);
    // Integer division gives 33, and 33 ms would be slightly more than 30 frames a second; the
    // added 1 makes it 34 ms, about 29.4.
    m_frameTimer.setInterval(1000 / 30 + 1); // at most 30 frames a second
    connect(&m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void OrbitRing::setProgress(const UtilityProgress &progress, bool needsFolderAccess, orbit::Figure figure)
{
    // An equal value neither repaints nor touches the timer, so callers may repeat themselves
    // freely.
    if (m_progress == progress && m_needsFolderAccess == needsFolderAccess && m_figure == figure)
        return;
    m_progress = progress;
    m_needsFolderAccess = needsFolderAccess;
    m_figure = figure;
    // Starting a running QTimer restarts its interval, so changes that come faster than 34 ms hold
    // the timer back; the update() below still repaints for each of them.
    if (orbit::isActive(progress.phase))
        m_frameTimer.start();
    else
        m_frameTimer.stop();
    // With the timer stopped, this is the call that gets the finished or idle state painted.
    update();
}

void OrbitRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = orbit::isActive(m_progress.phase);
    const orbit::Motion motion = orbit::motionAt(clockSeconds(), active);
    const orbit::ArcStyle style = orbit::arcStyle(m_progress);
    const QRectF track = centredSquare(rect(), m_side - kTrackWidth);

    // Painted from back to front: the track, the progress arc over it, then the two orbits inside
    // and the centre figure.
    painter.setPen(QPen(ui::color::subtleFill(), kTrackWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(track);

    QPen arcPen(arcColor(style.color), kTrackWidth, Qt::SolidLine, Qt::RoundCap);
    if (style.dashed)
        arcPen.setDashPattern({7.0 / kTrackWidth, 5.0 / kTrackWidth});
    painter.setPen(arcPen);
    drawArc(painter, track, 0, 0, style.end);

    drawOrbit(painter, 0.82, motion.outerDegrees, style.outerOpacity);
    drawOrbit(painter, 0.68, motion.innerDegrees, style.innerOpacity);
    drawCentre(painter, motion.pulse);
}

// One orbit is two arcs, each 0.34 of the circle, set half a turn apart (0.08 and 0.58), which
// leaves two gaps of 0.16. The second arc is a little fainter than the first.
void OrbitRing::drawOrbit(QPainter &painter, double scale, double degrees, double opacity) const
{
    const QRectF square = centredSquare(rect(), m_side * scale - kOrbitWidth);
    const QColor accent = ui::color::appAccent();
    painter.setPen(QPen(ui::color::withOpacity(accent, opacity), kOrbitWidth, Qt::SolidLine, Qt::RoundCap));
    drawArc(painter, square, degrees, 0.08, 0.42);
    painter.setPen(QPen(ui::color::withOpacity(accent, opacity * 0.85), kOrbitWidth, Qt::SolidLine, Qt::RoundCap));
    drawArc(painter, square, degrees, 0.58, 0.92);
}

// Check mark, value and unit are stacked as one block: the heights are added up first to centre
// the block, then y moves down past each part as it is drawn.
void OrbitRing::drawCentre(QPainter &painter, double pulse) const
{
    const double width = m_side * 0.55;
    const QString value = orbit::valueText(m_progress, m_needsFolderAccess, m_figure);
    const QString unit = orbit::unitText(m_progress, m_needsFolderAccess);
    const bool check = orbit::showsCheckmark(m_progress.phase);

    QFont valueFont = ui::textStyleFont(ui::TextStyle::body, QFont::DemiBold);
    valueFont.setPointSizeF(m_side * 0.1 * 0.75);
    // Shrinks to fit the centre, down to 0.55 of its size.
    const double fullSize = valueFont.pointSizeF();
    // Each pass takes off 5%. The eleventh leaves about 0.57 of the full size and the twelfth
    // about 0.54, where the loop ends even if the text is still too wide.
    while (QFontMetricsF(valueFont).horizontalAdvance(value) > width && valueFont.pointSizeF() > fullSize * 0.55)
        valueFont.setPointSizeF(valueFont.pointSizeF() * 0.95);
    const QFont unitFont = ui::textStyleFont(ui::TextStyle::caption2, QFont::Medium);
    const double checkSide = m_side * 0.12;
    const double valueHeight = QFontMetricsF(valueFont).height();
    const double unitHeight = QFontMetricsF(unitFont).height();
    // The unit's height counts even when the unit is empty, so the value does not jump when the
    // word comes or goes. The check mark takes room only when shown: with a side of 200 that is 28
    // pixels, moving the value down by 14.
    const double total = (check ? checkSide + 4 : 0) + valueHeight + 4 + unitHeight;
    double y = height() / 2.0 - total / 2.0;

    if (check) {
        const QPixmap mark =
            ui::symbolPixmap(QStringLiteral("checkmark.circle.fill"), qRound(checkSide), ui::color::appAccent(),
                             devicePixelRatioF());
        // The x sum comes down to m_side / 2 - checkSide / 2, the middle of the ring.
        painter.drawPixmap(QPointF(width / 2.0 + (m_side - width) / 2.0 - checkSide / 2.0, y), mark);
        y += checkSide + 4;
    }
    const QRectF valueRect((m_side - width) / 2.0, y, width, valueHeight);
    painter.save();
    // Moving the centre to the origin, scaling and moving back makes the figure grow about its own
    // middle rather than the widget's corner. save() and restore() keep the scale away from the
    // unit below.
    painter.translate(valueRect.center());
    painter.scale(pulse, pulse);
    painter.translate(-valueRect.center());
    painter.setFont(valueFont);
    painter.setPen(ui::color::primary());
    painter.drawText(valueRect, Qt::AlignCenter, value);
    painter.restore();
    y += valueHeight + 4;
    if (!unit.isEmpty()) {
        painter.setFont(unitFont);
        painter.setPen(ui::color::secondary());
        painter.drawText(QRectF((m_side - width) / 2.0, y, width, unitHeight), Qt::AlignCenter, unit);
    }
}

OrbitProgressView::OrbitProgressView(int side, QWidget *parent)
    : QWidget(parent), m_ring(new OrbitRing(side, this)), m_status(new QLabel(this)), m_path(new ui::ElidedLabel(this))
{
    ui::setAccessibilityIdentifier(m_ring, QStringLiteral("vellOrbitProgress"));
    m_ring->setAccessibleName(QStringLiteral("Vell Orbit progress"));
    m_status->setObjectName(QStringLiteral("vellOrbitStatus"));
    m_status->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::Medium));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setWordWrap(true);
    // A fixed width lets a wrapped message take the height it needs under the ring.
    m_status->setFixedWidth(side + 40);
    m_path->setObjectName(QStringLiteral("vellOrbitPath"));
    m_path->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_path->setAlignment(Qt::AlignHCenter);
    m_path->setFixedWidth(side + 40);
    ui::applySecondaryColor(m_path);
    // The path keeps its line while it hides: coming with a scan or a clean and going at its
    // end, it would otherwise move the results below the ring (and the buttons in them).
    ui::keepRoomWhenHidden(m_path);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_ring, 0, Qt::AlignHCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(m_status, 0, Qt::AlignHCenter);
    lines->addWidget(m_path, 0, Qt::AlignHCenter);
    layout->addLayout(lines);
    // Fills the labels and the accessible description by the same route as later values. It has to
    // come after the three child widgets are set up.
    setProgress(readyProgress(), false);
}

// The ring drops an unchanged value by itself; the description and the labels are set on each
// call.
void OrbitProgressView::setProgress(const UtilityProgress &progress, bool needsFolderAccess, orbit::Figure figure)
{
    m_ring->setProgress(progress, needsFolderAccess, figure);
    // The ring's accessible name is fixed; its value is what a reader announces.
    m_ring->setAccessibleDescription(orbit::accessibleValue(progress, needsFolderAccess, figure));
    m_status->setText(orbit::statusText(progress));
    m_path->setFullText(progress.currentPath);
    m_path->setVisible(orbit::showsCurrentPath(progress));
}

} // namespace vellomar::utilities

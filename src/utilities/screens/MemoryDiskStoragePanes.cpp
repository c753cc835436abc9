/*
 * Builds the result cards of three tools as trees of plain widgets from values passed in, with
 * small row builders in the unnamed namespace and the arithmetic for bars and figures in free
 * functions. A card is a picture of its input at the moment it is built: nothing here updates a
 * row later, so a changed report needs a new card. Clicks leave through the callbacks, except that
 * a space hog's row asks the file manager itself and reports only a failure. The cards are created
 * without a parent, so the caller has to place them in a layout or delete them.
 */
#include "utilities/screens/MemoryDiskStoragePanes.h"

#include "platform/DateTimeText.h"
#include "ui/ElidedLabel.h"
#include "ui/RevealInFileManager.h"
#include "ui/SymbolIcons.h"
#include "utilities/screens/UtilityPaneParts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::utilities {
namespace {

// The 6-point capsule under a hog: the track, and the fill at the hog's share of the scale.
class DiskHogBar final : public QWidget {
public:
    // The fraction is fixed at construction. The `fillFraction` property is a copy for reading
    // from outside; painting uses the member, so setting the property later does not move the bar.
    explicit DiskHogBar(double fraction, QWidget *parent = nullptr) : QWidget(parent), m_fraction(fraction)
    {
        setFixedHeight(6);
        setObjectName(QStringLiteral("diskHogBar"));
        setProperty("fillFraction", fraction);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The track is painted across the full width first and the fill goes over it, so the order
        // of the two calls matters.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color::subtleFill());
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        // A bar 200 wide with a fraction of 0.25 gets a fill 50 wide. At zero or below only the
        // track remains.
        const double width = m_fraction * this->width();
        if (width <= 0)
            return;
        painter.setBrush(ui::color::withOpacity(ui::color::appAccent(), 0.75));
        painter.drawRoundedRect(QRectF(0, 0, width, height()), 3, 3);
    }

private:
    double m_fraction;
};

// Changes the text colour through a copy of the label's own palette, so its other colours stay.
// Returning the same label lets the call sit inside `addWidget`.
QLabel *tinted(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The selection mark is a pixmap drawn once from `app.isSelected`. A click changes the button's
// checked state and calls `toggle`, but does not redraw the mark; that takes a row built from the
// updated entry.
QWidget *memoryAppRow(const MemoryAppEntry &app, const std::function<void(int32_t)> &toggle)
{
    auto *row = new RowButton;
    row->setObjectName(QStringLiteral("utilityMemoryAppRow"));
    row->setAccessibleName(app.name);
    row->setCheckable(true);
    row->setChecked(app.isSelected);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto *mark = new QLabel;
    mark->setPixmap(selectionMark(app.isSelected, 16, row->devicePixelRatioF()));
    layout->addWidget(mark);
    layout->addWidget(makeText(app.name, ui::TextStyle::body), 1);
    layout->addWidget(makeByteFigure(app.residentBytes, ui::TextStyle::body));
    row->passClicksThroughChildren();
    // The lambda keeps copies of the callback and the id, because the `app` reference may no
    // longer be valid when the click comes. With the row as context object, the connection ends
    // when the row is destroyed.
    QObject::connect(row, &QAbstractButton::clicked, row, [toggle, id = app.id] { toggle(id); });
    return row;
}

QWidget *diskHogRow(const DiskHog &hog, int64_t scale, const std::function<void(const QString &)> &revealFailed)
{
    auto *row = new RowButton;
    row->setObjectName(QStringLiteral("diskHogRow"));
    row->setToolTip(QStringLiteral("Show in the file manager"));
    // The name is the last component of the path, so "/data/Movies" gives "Movies"; a path ending
    // in a slash would give an empty name.
    row->setAccessibleName(QFileInfo(hog.path).fileName());
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(6);

    auto *line = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(makeText(QFileInfo(hog.path).fileName(), ui::TextStyle::subheadline, Tone::primary, false,
                              QFont::DemiBold));
    auto *arrow = new QLabel;
    arrow->setPixmap(ui::symbolPixmap(QStringLiteral("arrow.up.forward.square"), 11,
                                      ui::color::withOpacity(ui::color::primary(), 0.35), row->devicePixelRatioF()));
    title->addWidget(arrow);
    title->addStretch(1);
    names->addLayout(title);
    auto *path = new ui::ElidedLabel;
    path->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    path->setFullText(hog.path);
    names->addWidget(path);
    line->addLayout(names, 1);
    line->addWidget(makeByteFigure(hog.byteSize, ui::TextStyle::caption), 0, Qt::AlignTop);
    column->addLayout(line);

    // The scale is the same for the whole list, which makes the bar lengths comparable between
    // rows.
    column->addWidget(new DiskHogBar(diskBarFraction(hog, scale)));

    auto *tags = new QHBoxLayout;
    tags->setSpacing(4);
    tags->addWidget(tinted(makeText(categoryLabel(hog.category), ui::TextStyle::caption2, Tone::primary, false,
                                    QFont::Medium),
                           ui::color::appAccent()));
    tags->addWidget(makeText(QStringLiteral("·"), ui::TextStyle::caption2, Tone::tertiary));
    tags->addWidget(makeText(hog.rollupReason, ui::TextStyle::caption2, Tone::secondary));
    tags->addStretch(1);
    column->addLayout(tags);

    row->passClicksThroughChildren();
    QObject::connect(row, &QAbstractButton::clicked, row, [path = hog.path, revealFailed] {
        // `revealFailed` may be empty, as it is by default, and calling an empty `std::function`
        // throws, so it is tested before the error message is handed over. A successful reveal
        // reports nothing.
        if (const platform::Status shown = ui::revealInFileManager(path); !shown.ok() && revealFailed)
            revealFailed(shown.error().message);
    });
    return row;
}

QWidget *storageFigureRow(const QString &label, const QString &subtitle, int64_t bytes)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeText(label, ui::TextStyle::subheadline));
    // Without a subtitle no second label is made, so the row does not keep an empty line and its
    // spacing.
    if (!subtitle.isEmpty())
        texts->addWidget(makeText(subtitle, ui::TextStyle::caption2, Tone::tertiary, true));
    layout->addLayout(texts, 1);
    QLabel *figure = makeByteFigure(bytes, ui::TextStyle::subheadline);
    figure->setObjectName(QStringLiteral("storageFigure"));
    // Aligned to the top so the figure stays level with the label when a wrapped subtitle makes
    // the row taller.
    layout->addWidget(figure, 0, Qt::AlignTop);
    return row;
}

} // namespace

// Takes the first entry without searching, so the list must come sorted with the largest first.
// Sizes 800 and 400 give a scale of 800 and bars of 1.0 and 0.5. An empty list or a first size of
// 0 gives 1, which keeps the scale usable as a divisor.
int64_t diskBarScale(const QList<DiskHog> &hogs)
{
    return hogs.isEmpty() ? 1 : std::max<int64_t>(hogs.first().byteSize, 1);
}

// Both sides are converted before dividing, since whole-number division would turn 250 of 1000
// into 0 instead of 0.25. The scale is raised to at least 1 here as well, because a caller may
// pass one that did not come from `diskBarScale`. The result stays between 0 and 1 only while the
// size lies between 0 and the scale.
double diskBarFraction(const DiskHog &hog, int64_t scale)
{
    return double(hog.byteSize) / double(std::max<int64_t>(scale, 1));
}

// With 120 available for important use and 100 free the answer is 20. With 90 and 100 the
// difference would be -10, and 0 is returned so the card never shows a negative size.
int64_t clearableCacheBytes(const StorageSnapshot &snapshot)
{
    return std::max<int64_t>(snapshot.importantAvailableBytes - snapshot.freeBytes, 0);
}

QString categoryLabel(DiskHogCategory category)
{
    switch (category) {
    case DiskHogCategory::music: return QStringLiteral("Music");
    case DiskHogCategory::photos: return QStringLiteral("Photos");
    case DiskHogCategory::videos: return QStringLiteral("Videos");
    case DiskHogCategory::documents: return QStringLiteral("Documents");
    case DiskHogCategory::developer: return QStringLiteral("Developer");
    case DiskHogCategory::library: return QStringLiteral("Library");
    case DiskHogCategory::downloads: return QStringLiteral("Downloads");
    // Shares the closing return with a value that matches no case.
    case DiskHogCategory::other: break;
    }
    return QStringLiteral("Other");
}

QString savedStampText(const QDateTime &date)
{
    return QStringLiteral("Saved ") + platform::abbreviatedDateTimeText(date);
}

// An empty list still gives a card, with the heading and the explanation but no rows. Rows keep
// the order of `apps`.
QWidget *makeRunningAppsPane(const QList<MemoryAppEntry> &apps, const std::function<void(int32_t)> &toggle)
{
    auto *card = new UtilityCard(QStringLiteral("utilityMemoryList"), 12);
    card->column()->addWidget(makeText(QStringLiteral("Running apps"), ui::TextStyle::headline));
    card->column()->addWidget(makeText(
        QStringLiteral("Select apps to quit. Memory sizes are approximate resident footprints."), ui::TextStyle::caption,
        Tone::secondary, true));
    for (const MemoryAppEntry &app : apps)
        card->column()->addWidget(memoryAppRow(app, toggle));
    return card;
}

QWidget *makeDiskHogPane(const QList<DiskHog> &hogs, const std::optional<QDateTime> &scannedAt,
                         const std::function<void(const QString &message)> &revealFailed)
{
    auto *card = new UtilityCard(QStringLiteral("utilityDiskAnalysisList"), 12);
    auto *header = new QHBoxLayout;
    header->addWidget(makeText(QStringLiteral("Space hogs"), ui::TextStyle::headline));
    header->addStretch(1);
    // The stamp appears only when a scan date is given; the stretch before it pushes it to the
    // right edge of the header.
    if (scannedAt) {
        QLabel *stamp = makeText(savedStampText(*scannedAt), ui::TextStyle::caption2, Tone::tertiary);
        stamp->setObjectName(QStringLiteral("diskHogSavedStamp"));
        header->addWidget(stamp);
    }
    card->column()->addLayout(header);
    card->column()->addWidget(makeText(
        QStringLiteral("Click a folder to open it in the file manager. Libraries stay collapsed; folders with many "
                       "similar children don’t explode into albums."),
        ui::TextStyle::caption, Tone::secondary, true));
    // Returns early with a sentence in place of rows, so an empty result does not look like a card
    // that failed to fill.
    if (hogs.isEmpty()) {
        card->column()->addWidget(makeText(QStringLiteral("No large folders found above the size threshold."),
                                           ui::TextStyle::body, Tone::secondary, true));
        return card;
    }
    const int64_t scale = diskBarScale(hogs);
    for (const DiskHog &hog : hogs)
        card->column()->addWidget(diskHogRow(hog, scale, revealFailed));
    return card;
}

QWidget *makeStoragePane(const std::optional<StorageSnapshot> &snapshot)
{
    // Callers have to test for null before adding the result to a layout.
    if (!snapshot)
        return nullptr;
    auto *card = new UtilityCard(QString(), 12);
    card->setObjectName(QStringLiteral("utilityStorageSnapshot"));
    card->column()->addWidget(makeText(QStringLiteral("Disk snapshot"), ui::TextStyle::headline));
    card->column()->addWidget(storageFigureRow(QStringLiteral("Disk size"), {}, snapshot->totalBytes));
    card->column()->addWidget(storageFigureRow(QStringLiteral("Empty space now"),
                                               QStringLiteral("Same idea as the file manager’s free space"),
                                               snapshot->freeBytes));
    card->column()->addWidget(
        storageFigureRow(QStringLiteral("Space you can use"),
                         QStringLiteral("Often higher — includes caches the system will clear for your files"),
                         snapshot->importantAvailableBytes));
    // Derived from the two figures above it, so the three rows agree: 100 free and 120 usable show
    // 20 here. When usable is below free this row shows 0 and the sum no longer matches.
    card->column()->addWidget(storageFigureRow(QStringLiteral("Caches the system may clear"),
                                               QStringLiteral("Approximate gap between the two above"),
                                               clearableCacheBytes(*snapshot)));
    card->column()->addWidget(makeText(
        QStringLiteral("Vellomar reports these numbers honestly. It does not claim to free the system’s caches for you."),
        ui::TextStyle::caption, Tone::secondary, true));
    return card;
}

} // namespace vellomar::utilities

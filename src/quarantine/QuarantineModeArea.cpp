/*
 * Holds the record views of the four display modes on three stacked pages and switches between
 * them; the list and the icons grid share one page and its detail column. All the views read the
 * same model and receive the same presentation, while showFocused() fills only the current mode's
 * pane. Resizer moves and changes of room go out as signals, and the split page's column takes its
 * new width only when showFocused() is called again.
 */
#include "quarantine/QuarantineModeArea.h"

#include "quarantine/FilmstripRibbon.h"
#include "quarantine/FilmstripStage.h"
#include "quarantine/GalleryRecordList.h"
#include "quarantine/IconsGridView.h"
#include "quarantine/QuarantineDetailPane.h"
#include "quarantine/QuarantineDisplaySettings.h"
#include "quarantine/QuarantineListView.h"
#include "ui/Accessibility.h"
#include "ui/PaneResizer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// The minimum is also the floor in effectiveDetailWidth(), so a change here moves both the
// resizer's range and the cap for narrow windows.
constexpr double kDetailMinimum = 260;
constexpr double kDetailMaximum = 760;
constexpr double kDetailReset = 360;
constexpr double kGalleryListMinimum = 220;
constexpr double kGalleryListMaximum = 560;
constexpr double kGalleryListReset = 300;
constexpr int kGalleryContentMinimum = 220;
constexpr double kRibbonMinimum = 96;
constexpr double kRibbonMaximum = 400;
constexpr double kRibbonReset = 152;

} // namespace

QuarantineModeArea::QuarantineModeArea(QuarantineListModel &records, QuarantineRecordActions &actions,
                                       const QuarantineDisplaySettings &settings, QThreadPool &lookups,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quarantineModeArea"));
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    // The first page added becomes the current one, and both views on it start out visible;
    // showMode() has to be called to settle which is seen.
    m_splitPage = buildSplitPage(records, actions, settings, lookups);
    m_pages->addWidget(m_splitPage);
    m_galleryPage = buildGalleryPage(records, actions, settings, lookups);
    m_pages->addWidget(m_galleryPage);
    m_filmstripPage = buildFilmstripPage(records, actions, settings, lookups);
    m_pages->addWidget(m_filmstripPage);
}

QWidget *QuarantineModeArea::buildSplitPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                            const QuarantineDisplaySettings &settings, QThreadPool &lookups)
{
    // The list and the icons grid share the detail column and its resizer.
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_list = new QuarantineListView(records, page);
    // Both views have the same stretch, but showMode() hides at least one of them, and a hidden
    // widget takes no room in the layout.
    row->addWidget(m_list, 1);
    m_icons = new IconsGridView(records, page);
    row->addWidget(m_icons, 1);
    // The flag is true here and for the ribbon, whose panes come after their resizers, and false
    // for the gallery list, which comes before its own.
    m_resizer = new ui::PaneResizer(settings.detailPaneWidth, {kDetailMinimum, kDetailMaximum}, true, Qt::Horizontal,
                                    kDetailReset, QStringLiteral("quarantineDetailResizer"), page);
    // The move is only reported. The column itself changes when showFocused() is given the new
    // stored width.
    connect(m_resizer, &ui::PaneResizer::sizeChanged, this, &QuarantineModeArea::detailWidthChanged);
    connect(m_resizer, &ui::PaneResizer::sizeSettled, this, &QuarantineModeArea::paneSizesSettled);
    row->addWidget(m_resizer);
    m_detail = new QuarantineDetailPane(actions, lookups, page);
    row->addWidget(m_detail);
    return page;
}

QWidget *QuarantineModeArea::buildGalleryPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                              const QuarantineDisplaySettings &settings, QThreadPool &lookups)
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("quarantineGallery"));
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_galleryList = new GalleryRecordList(records, page);
    // The stored width is used as it is; only the resizer keeps it within its range.
    m_galleryList->setFixedWidth(qRound(settings.galleryListWidth));
    row->addWidget(m_galleryList);
    m_galleryResizer = new ui::PaneResizer(settings.galleryListWidth, {kGalleryListMinimum, kGalleryListMaximum},
                                           false, Qt::Horizontal, kGalleryListReset,
                                           QStringLiteral("quarantineGalleryResizer"), page);
    // The new width is reported before the list takes it, so a directly connected listener knows
    // it by the time the layout, and with it the detail pane, changes.
    connect(m_galleryResizer, &ui::PaneResizer::sizeChanged, this, [this](double size) {
        Q_EMIT galleryListWidthChanged(size);
        m_galleryList->setFixedWidth(qRound(size));
    });
    connect(m_galleryResizer, &ui::PaneResizer::sizeSettled, this, &QuarantineModeArea::paneSizesSettled);
    row->addWidget(m_galleryResizer);
    m_galleryDetail = new QuarantineDetailPane(actions, lookups, page, kGalleryContentMinimum);
    // Moving the gallery's resizer changes this pane's width without resizing the whole area, so
    // resizeEvent() would miss it; eventFilter() catches it.
    m_galleryDetail->installEventFilter(this);
    row->addWidget(m_galleryDetail, 1);
    return page;
}

QWidget *QuarantineModeArea::buildFilmstripPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                                const QuarantineDisplaySettings &settings, QThreadPool &lookups)
{
    auto *page = new QWidget(this);
    ui::setAccessibilityIdentifier(page, QStringLiteral("quarantineFilmstrip"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stage = new FilmstripStage(actions, lookups, page);
    column->addWidget(m_stage, 1);
    m_ribbonResizer = new ui::PaneResizer(settings.ribbonHeight, {kRibbonMinimum, kRibbonMaximum}, true, Qt::Vertical,
                                          kRibbonReset, QStringLiteral("quarantineRibbonResizer"), page);
    // The ribbon is created further down, which works because the lambda reads m_ribbon only when
    // the resizer moves.
    connect(m_ribbonResizer, &ui::PaneResizer::sizeChanged, this, [this](double size) {
        Q_EMIT ribbonHeightChanged(size);
        m_ribbon->setRibbonHeight(size);
    });
    connect(m_ribbonResizer, &ui::PaneResizer::sizeSettled, this, &QuarantineModeArea::paneSizesSettled);
    column->addWidget(m_ribbonResizer);
    m_ribbon = new FilmstripRibbon(records, page);
    m_ribbon->setRibbonHeight(settings.ribbonHeight);
    column->addWidget(m_ribbon);
    return page;
}

// The stored width, capped at half the room but never capped below the minimum. Stored 600 becomes
// 500 in a room of 1000, and 260 in a room of 400, where half would be 200. A smaller stored width
// is kept as it is.
double QuarantineModeArea::effectiveDetailWidth(double stored, double available)
{
    // Without any room yet, as before the first layout, there is nothing to cap against.
    if (available <= 0)
        return stored;
    return std::min(stored, std::max(available * 0.5, kDetailMinimum));
}

int QuarantineModeArea::detailWidth(double storedDetailWidth) const
{
    return qRound(effectiveDetailWidth(storedDetailWidth, width()));
}

QWidget *QuarantineModeArea::keyView(QuarantineDisplayMode mode) const
{
    switch (mode) {
    case QuarantineDisplayMode::icons: return m_icons;
    case QuarantineDisplayMode::gallery: return m_galleryList;
    case QuarantineDisplayMode::filmstrip: return m_ribbon;
    case QuarantineDisplayMode::list: break;
    }
    // The list mode leaves the switch to end here, so the function returns a view for any value.
    return m_list;
}

void QuarantineModeArea::showMode(QuarantineDisplayMode mode, const QWidget *screenFocus)
{
    QWidget *page = mode == QuarantineDisplayMode::gallery     ? m_galleryPage
                    : mode == QuarantineDisplayMode::filmstrip ? m_filmstripPage
                                                               : m_splitPage;
    // Asked before anything is hidden, because Qt moves the focus away from a widget that
    // disappears. A null focus widget counts as outside this area, so the focus is not pulled in
    // from elsewhere.
    const bool keyViewHadFocus = m_pages->currentWidget() != page && isAncestorOf(screenFocus);
    m_list->setVisible(mode == QuarantineDisplayMode::list);
    m_icons->setVisible(mode == QuarantineDisplayMode::icons);
    m_pages->setCurrentWidget(page);
    if (keyViewHadFocus)
        keyView(mode)->setFocus(Qt::OtherFocusReason);
}

void QuarantineModeArea::scrollToRecord(QuarantineDisplayMode mode, const QUuid &id)
{
    // Only the given mode's view scrolls; the others keep their positions.
    switch (mode) {
    case QuarantineDisplayMode::icons: m_icons->scrollToRecord(id); break;
    case QuarantineDisplayMode::gallery: m_galleryList->scrollToRecord(id); break;
    case QuarantineDisplayMode::filmstrip: m_ribbon->scrollToRecord(id); break;
    case QuarantineDisplayMode::list: m_list->scrollToRecord(id); break;
    }
}

void QuarantineModeArea::setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing,
                                         bool selectMode)
{
    // Hidden views are told too, so a change of mode shows the right selection without another
    // call.
    m_list->setPresentation(selection, missing, selectMode);
    m_icons->setPresentation(selection, missing, selectMode);
    m_galleryList->setPresentation(selection, missing, selectMode);
    m_ribbon->setPresentation(selection, missing, selectMode);
}

void QuarantineModeArea::showFocused(QuarantineDisplayMode mode, const std::optional<core::QuarantineRecord> &record,
                                     bool missing, bool hasPrevious, bool hasNext, double storedDetailWidth)
{
    // Only the current mode's pane builds previews; the others wait until they are shown.
    switch (mode) {
    case QuarantineDisplayMode::gallery:
        // The layout stretches this pane, so its present width is passed on. With no record, here
        // and in the other modes, the pane is left as it was.
        if (record)
            m_galleryDetail->showRecord(*record, missing, m_galleryDetail->width());
        return;
    case QuarantineDisplayMode::filmstrip:
        if (record)
            m_stage->showRecord(*record, missing, hasPrevious, hasNext);
        return;
    case QuarantineDisplayMode::list:
    case QuarantineDisplayMode::icons: break;
    }
    const int width = detailWidth(storedDetailWidth);
    // The resizer gets the stored width and the column the capped one. The user's choice thus
    // survives a narrow window and returns when there is room again.
    m_resizer->setSize(storedDetailWidth);
    m_detail->setFixedWidth(width);
    if (record)
        m_detail->showRecord(*record, missing, width);
}

void QuarantineModeArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cap on the detail column depends on this width, so it has to be worked out again after
    // each resize.
    Q_EMIT detailRoomChanged();
}

bool QuarantineModeArea::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: the base class's filter lets it through, and the pane still
    // handles its own resize.
    if (watched == m_galleryDetail && event->type() == QEvent::Resize)
        Q_EMIT detailRoomChanged();
    return QWidget::eventFilter(watched, event);
}

} // namespace vellomar::quarantine

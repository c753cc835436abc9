#pragma once

#include "core/QuarantineRecord.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineSelection.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QThreadPool;

namespace vellomar::ui {
class PaneResizer;
}

namespace vellomar::quarantine {

class FilmstripRibbon;
class FilmstripStage;
class GalleryRecordList;
class IconsGridView;
class QuarantineDetailPane;
class QuarantineListModel;
class QuarantineListView;
class QuarantineRecordActions;
struct QuarantineDisplaySettings;

// The Quarantine screen's mode area ("quarantineModeArea"): the four display modes over one
// list of records — the list or the icons grid beside the detail column, the gallery, and the
// filmstrip — with their resizers. It shows the mode, the selection and the focused record it
// is given; the record views' own signals are the screen's to connect. Main thread.
class QuarantineModeArea final : public QWidget {
    Q_OBJECT
public:
    // The panes look for a photo's Live clip on `lookups`, which must outlive the area.
    QuarantineModeArea(QuarantineListModel &records, QuarantineRecordActions &actions,
                       const QuarantineDisplaySettings &settings, QThreadPool &lookups, QWidget *parent);

    // The detail column's width for an area `available` wide.
    [[nodiscard]] static double effectiveDetailWidth(double stored, double available);

    // Shows the mode's page; the keyboard follows to its view when `screenFocus` (the screen's
    // focused widget) was in the area.
    void showMode(QuarantineDisplayMode mode, const QWidget *screenFocus);
    // The view of a mode that takes the arrow keys.
    [[nodiscard]] QWidget *keyView(QuarantineDisplayMode mode) const;
    // Scrolls the mode's view, by as little as needed, to the record.
    void scrollToRecord(QuarantineDisplayMode mode, const QUuid &id);
    void setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing, bool selectMode);
    // The focused record in the mode's detail (only the current mode's pane builds previews);
    // the filmstrip offers Previous and Next as asked.
    void showFocused(QuarantineDisplayMode mode, const std::optional<core::QuarantineRecord> &record, bool missing,
                     bool hasPrevious, bool hasNext, double storedDetailWidth);
    [[nodiscard]] int detailWidth(double storedDetailWidth) const;

    [[nodiscard]] QuarantineListView *listView() const { return m_list; }
    [[nodiscard]] QuarantineDetailPane *detailPane() const { return m_detail; }
    [[nodiscard]] IconsGridView *iconsGrid() const { return m_icons; }
    [[nodiscard]] GalleryRecordList *galleryList() const { return m_galleryList; }
    [[nodiscard]] QuarantineDetailPane *galleryDetail() const { return m_galleryDetail; }
    [[nodiscard]] FilmstripStage *filmstripStage() const { return m_stage; }
    [[nodiscard]] FilmstripRibbon *filmstripRibbon() const { return m_ribbon; }

Q_SIGNALS:
    // A resizer was dragged; the gallery list and the ribbon take their new size themselves.
    void detailWidthChanged(double width);
    void galleryListWidthChanged(double width);
    void ribbonHeightChanged(double height);
    // A resizer was let go of: the sizes are worth keeping now, not at every step of a drag.
    void paneSizesSettled();
    // The area or the gallery's detail changed size: the detail is shown again at its width.
    void detailRoomChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] QWidget *buildSplitPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                          const QuarantineDisplaySettings &settings, QThreadPool &lookups);
    [[nodiscard]] QWidget *buildGalleryPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                            const QuarantineDisplaySettings &settings, QThreadPool &lookups);
    [[nodiscard]] QWidget *buildFilmstripPage(QuarantineListModel &records, QuarantineRecordActions &actions,
                                              const QuarantineDisplaySettings &settings, QThreadPool &lookups);

    QStackedLayout *m_pages = nullptr;
    QWidget *m_splitPage = nullptr;
    QWidget *m_galleryPage = nullptr;
    QWidget *m_filmstripPage = nullptr;
    QuarantineListView *m_list = nullptr;
    IconsGridView *m_icons = nullptr;
    ui::PaneResizer *m_resizer = nullptr;
    QuarantineDetailPane *m_detail = nullptr;
    GalleryRecordList *m_galleryList = nullptr;
    ui::PaneResizer *m_galleryResizer = nullptr;
    QuarantineDetailPane *m_galleryDetail = nullptr;
    FilmstripStage *m_stage = nullptr;
    ui::PaneResizer *m_ribbonResizer = nullptr;
    FilmstripRibbon *m_ribbon = nullptr;
};

} // namespace vellomar::quarantine

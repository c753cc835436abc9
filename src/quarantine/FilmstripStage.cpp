/*
 * Shows one record at a time: a header with its facts and actions, and a preview widget chosen by
 * media kind. showRecord stores the record first, then refreshes the header and, for a different
 * record, replaces the preview through rebuildPreview and placePreview. Resizing takes another
 * path: the event filter on m_area calls fitPreview, which adjusts the existing widget and only
 * rebuilds a symbol tile. The rebuild methods dereference m_record, so they may run only after
 * showRecord has set it.
 */
#include "quarantine/FilmstripStage.h"

#include "core/files/QuarantineManifest.h"
#include "core/scan/MotionCompanion.h"
#include "platform/ByteCountText.h"
#include "previews/FittedImagePreview.h"
#include "previews/InlineMediaPreview.h"
#include "quarantine/DoubleClickAction.h"
#include "quarantine/NewestAnswer.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineRecordActions.h"
#include "quarantine/RecordActionStrip.h"
#include "quarantine/RecordPainting.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/MediaThumbnail.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// The record's source badge as a widget of its natural size.
class SourceBadgeView final : public QWidget {
public:
    explicit SourceBadgeView(QWidget *parent) : QWidget(parent)
    {
        ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineSourceBadge"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The fixed size is set again for each source because it is computed from the source. The
    // description gives assistive tools the text that is otherwise only painted.
    void setSource(core::QuarantineSource source)
    {
        m_source = source;
        setAccessibleDescription(sourceBadgeText(source));
        setFixedSize(sourceBadgeSize(source));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSourceBadge(painter, rect(), m_source);
    }

private:
    core::QuarantineSource m_source = core::QuarantineSource::duplicates;
};

QToolButton *makeStepButton(const QString &symbol, const QString &help, const QString &identifier, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ui::symbolIcon(symbol));
    button->setToolTip(help);
    ui::setAccessibilityIdentifier(button, identifier);
    ui::setAccessibilityLabel(button, help);
    // Tool buttons take focus by Tab alone by default; this lets a click focus them too.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(false);
    return button;
}

} // namespace

// The lower bounds win in a small area, so a budget can be larger than the area itself. An area of
// 800 by 500 gives width 752, height 400, video height 448, audio width 520 and symbol side 280.
// An area of 200 by 150 gives 240, 180, 200, 240 and 180. As the height is already at least 180,
// the symbol side stays between 180 and 280.
FilmstripStage::PreviewBudget FilmstripStage::budgetFor(const QSize &area)
{
    PreviewBudget budget{};
    budget.width = std::max(area.width() - 48, 240);
    budget.height = std::max(area.height() - 100, 180);
    budget.videoHeight = std::max(area.height() - 52, 200);
    budget.audioWidth = std::min(budget.width, 520);
    budget.symbolSide = std::min(std::max(budget.height, 120), 280);
    return budget;
}

FilmstripStage::FilmstripStage(const QuarantineRecordActions &actions, QThreadPool &lookups, QWidget *parent)
    : QWidget(parent), m_actions(actions), m_clipLookup(new NewestAnswer(lookups, this))
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineFilmstripStage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 14, 24, 14);
    row->setSpacing(10);
    m_previous = makeStepButton(QStringLiteral("chevron.left"), QStringLiteral("Previous"),
                                QStringLiteral("quarantineFilmstripPrev"), header);
    connect(m_previous, &QToolButton::clicked, this, &FilmstripStage::previousRequested);
    row->addWidget(m_previous);
    m_next = makeStepButton(QStringLiteral("chevron.right"), QStringLiteral("Next"),
                            QStringLiteral("quarantineFilmstripNext"), header);
    connect(m_next, &QToolButton::clicked, this, &FilmstripStage::nextRequested);
    row->addWidget(m_next);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_name = new ui::ElidedLabel(header);
    m_name->setObjectName(QStringLiteral("quarantineFilmstripName"));
    m_name->setFont(ui::textStyleFont(ui::TextStyle::headline));
    titles->addWidget(m_name);
    auto *factsRow = new QHBoxLayout;
    factsRow->setSpacing(8);
    auto *badge = new SourceBadgeView(header);
    m_badge = badge;
    factsRow->addWidget(badge);
    m_facts = new ui::ElidedLabel(header);
    m_facts->setObjectName(QStringLiteral("quarantineFilmstripFacts"));
    m_facts->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_facts);
    factsRow->addWidget(m_facts, 1);
    titles->addLayout(factsRow);
    row->addLayout(titles, 1);
    row->addSpacing(12);
    m_actionSlot = new QHBoxLayout;
    m_actionSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_actionSlot);
    column->addWidget(header);

    column->addWidget(ui::makeDivider(this));

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("quarantineFilmstripPreviewArea"));
    // The area's size decides the preview's; the preview must never push the area wider.
    m_area->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_areaLayout->setSpacing(10);
    // The two stretches share the spare height above and below the preview, which placePreview
    // inserts between them at index 1. The caption comes after both and so stays at the bottom.
    m_areaLayout->addStretch(1);
    m_areaLayout->addStretch(1);
    m_caption = new ui::ElidedLabel(m_area);
    m_caption->setObjectName(QStringLiteral("quarantineFilmstripCaption"));
    m_caption->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::applySecondaryColor(m_caption);
    m_caption->setContentsMargins(24, 0, 24, 10);
    m_areaLayout->addWidget(m_caption);
    m_area->installEventFilter(this);
    column->addWidget(m_area, 1);
}

void FilmstripStage::showRecord(const core::QuarantineRecord &record, bool missing, bool hasPrevious, bool hasNext)
{
    // The step buttons are updated before the early return, because a record's neighbours can come
    // or go while the record itself stays the same.
    m_previous->setEnabled(hasPrevious);
    m_next->setEnabled(hasNext);
    if (m_record && *m_record == record && m_missing == missing)
        return;
    // This has to be compared before m_record is overwritten below. Only the id counts, so a
    // changed field or missing flag refreshes the texts and actions without restarting playback.
    const bool newRecord = !m_record || m_record->id != record.id;
    m_record = record;
    m_missing = missing;
    m_name->setFullText(record.fileName);
    // The cast holds because the constructor stores a SourceBadgeView in m_badge and nothing
    // reassigns it. The member is a plain QWidget pointer since the class is local to this source
    // file.
    static_cast<SourceBadgeView *>(m_badge)->setSource(record.source);
    m_facts->setFullText(QStringLiteral("%1 \u00B7 %2 \u00B7 %3")
                             .arg(kindLabel(record.kindRaw), platform::formatByteCount(record.byteSize), record.reason));
    m_caption->setFullText(core::displayFolder(record));
    m_caption->setToolTip(record.originalPath);
    rebuildActions();
    // A new record starts with a fresh preview; the same record keeps its player.
    if (newRecord || !m_preview)
        rebuildPreview();
}

void FilmstripStage::rebuildActions()
{
    // Deleting the old row also takes it out of the layout, and on the first call the pointer is
    // null, which delete accepts. Both branches below assign a new row, so the pointer never stays
    // dangling.
    delete m_actionRow;
    const core::QuarantineRecord &record = *m_record;
    if (m_missing)
        m_actionRow = RecordActionStrip::makeRemoveButton(m_actions, record, this);
    else
        m_actionRow = RecordActionStrip::makeCompactRow(m_actions, record, this);
    m_actionSlot->addWidget(m_actionRow);
    m_actionRow->show();
}

QSize FilmstripStage::previewAreaSize() const
{
    // The caption's line belongs to the area too; the budget is taken from the whole area.
    return m_area->size();
}

void FilmstripStage::rebuildPreview()
{
    // Deleting the widget removes its layout item as well, which puts the two stretches back side
    // by side for the next insertion. The pointer is cleared at once so that nothing can reach the
    // deleted widget while its successor is being built.
    delete m_preview;
    m_preview = nullptr;
    const core::QuarantineRecord &record = *m_record;
    const core::MediaKind kind = recordKind(record);
    const QString stored = record.quarantinePath;
    const PreviewBudget budget = budgetFor(previewAreaSize());
    // The record is captured by value, so a later change of m_record does not alter what this
    // preview opens. The actions are held by pointer and must still exist when the double click
    // comes.
    const auto open = [actions = &m_actions, record] { actions->open(record); };
    if (kind == core::MediaKind::photo) {
        auto *fitted = new previews::FittedImagePreview(budget.width, budget.height, m_area);
        fitted->setFile(stored);
        // The preview is told to expect a clip before the lookup starts, so it is already waiting
        // when the answer arrives.
        fitted->awaitLiveVideo();
        new DoubleClickAction(fitted, open);
        placePreview(fitted);
        // The search function captures copies of the paths and the result of quarantine(), and
        // touches no stage members, because it runs on the thread pool.
        m_clipLookup->run(
            [stored, original = record.originalPath, records = m_actions.state().quarantine()] {
                return core::MotionCompanion::locate(stored, original, records);
            },
            [this](const std::optional<QString> &clip) {
                // The current preview is read again when the answer comes instead of capturing the
                // widget made above, which may have been deleted by then. The cast gives null for
                // no preview or one of another type, and the clip is then dropped.
                if (auto *shown = qobject_cast<previews::FittedImagePreview *>(m_preview))
                    shown->setLiveVideo(clip);
            });
        return;
    }
    // Other kinds have no clip to wait for, so a lookup still pending for an earlier photo is
    // called off.
    m_clipLookup->cancel();
    if (kind == core::MediaKind::video) {
        placePreview(new previews::InlineMediaPreview(stored, kind, 200, budget.videoHeight, m_area));
    } else if (kind == core::MediaKind::audio) {
        placePreview(new previews::InlineMediaPreview(stored, kind, 260, std::nullopt, m_area));
    } else {
        // The side must be stored before placePreview, whose call to fitPreview compares it with
        // the budget. A stale value would make fitPreview rebuild the tile, which would place it
        // again, and so on without end.
        m_symbolSide = budget.symbolSide;
        auto *tile = new ui::MediaThumbnail(stored, kind, m_symbolSide, m_area);
        new DoubleClickAction(tile, open);
        placePreview(tile);
    }
}

void FilmstripStage::placePreview(QWidget *preview)
{
    // The member is set first because fitPreview works on m_preview. Fitting before show() gives
    // the widget its limits before it becomes visible.
    m_preview = preview;
    m_preview->setObjectName(QStringLiteral("quarantineFilmstripPreview"));
    m_areaLayout->insertWidget(1, m_preview, 0, Qt::AlignHCenter);
    fitPreview();
    m_preview->show();
}

// Applies the current budget to whatever preview is there, both when it is placed and on each
// resize of the area. Before the first record there is nothing to fit and it returns.
void FilmstripStage::fitPreview()
{
    if (!m_preview || !m_record)
        return;
    const PreviewBudget budget = budgetFor(previewAreaSize());
    const core::MediaKind kind = recordKind(*m_record);
    if (auto *fitted = qobject_cast<previews::FittedImagePreview *>(m_preview)) {
        fitted->setMaximumPictureSize(budget.width, budget.height);
    } else if (kind == core::MediaKind::video) {
        m_preview->setFixedSize(budget.width, budget.videoHeight);
    } else if (kind == core::MediaKind::audio) {
        // The player can be from 240 up to the budgeted width. That budget is never under 240, so
        // the minimum cannot exceed the maximum.
        m_preview->setMaximumWidth(budget.audioWidth);
        m_preview->setMinimumWidth(std::min(budget.audioWidth, 240));
    } else if (budget.symbolSide != m_symbolSide) {
        // The tile gets its side in its constructor, so a new side needs a new tile. Areas 380 or
        // more high all give 280, and resizing among them keeps the tile.
        rebuildPreview();
    }
}

bool FilmstripStage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        fitPreview();
    // The resize is only observed here and passed on, so the area still handles it. Its size() is
    // already the new one when the event arrives.
    return QWidget::eventFilter(watched, event);
}

} // namespace vellomar::quarantine

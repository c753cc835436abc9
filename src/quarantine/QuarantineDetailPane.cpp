/*
 * Shows one quarantined record at a time and rebuilds its widgets whenever the record or its
 * missing state changes. showRecord() stores the record, the missing flag and the content width as
 * members first, since rebuild(), makePreview() and makeFacts() read those members and take no
 * record of their own. For a photo it then starts a background lookup whose answer is delivered to
 * the preview already on show. A change of width alone takes a shorter path that resizes the
 * existing content. The click handlers keep their own copies of the record, so they do not depend
 * on the member they were built from.
 */
#include "quarantine/QuarantineDetailPane.h"

#include "core/files/QuarantineManifest.h"
#include "core/scan/MotionCompanion.h"
#include "platform/ByteCountText.h"
#include "previews/FittedImagePreview.h"
#include "previews/InlineMediaPreview.h"
#include "quarantine/DoubleClickAction.h"
#include "quarantine/NewestAnswer.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineRecordActions.h"
#include "quarantine/QuarantineScreenStyle.h"
#include "quarantine/RecordActionStrip.h"
#include "quarantine/RecordPresentation.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/MediaThumbnail.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// Shared by the grid's label column and the separately laid out "Why" row, which line up only
// while both use this one width.
constexpr int kLabelWidth = 90;

// Plain text format keeps markup characters in a file name or reason literal: "<b>" is shown as
// typed instead of turning the text bold. The text can be selected by mouse or keyboard for
// copying.
QLabel *makeValue(const QString &text, QWidget *parent)
{
    auto *value = new QLabel(text, parent);
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return value;
}

// A path shown as a link in the accent colour that reveals it in the file manager. It wraps
// onto as many lines as it needs, breaking after any "/", so the file's name at its end is
// never cut off. Click, Space or Return reveals; focus underlines it.
class PathLink final : public QLabel {
public:
    // The action must be callable, because clicks and keys invoke it without checking and an empty
    // std::function would throw.
    PathLink(const QString &path, std::function<void()> action, QWidget *parent)
        : QLabel(parent), m_action(std::move(action))
    {
        // A zero-width space after each separator lets the line break there.
        QString breakable = path;
        // The text shown therefore differs from the path itself: "/a/b" gains two invisible
        // characters, one after each slash. Anything that needs the real path must use the
        // original string, not text().
        breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        setText(breakable);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(QStringLiteral("Reveal in the file manager"));
        // The accessible name takes the untouched path, so a screen reader is not given the
        // zero-width spaces.
        setAccessibleName(path);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ui::color::appAccent());
        setPalette(colours);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to be inside the label, so pressing on the link and dragging off before
        // letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
        QLabel::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Handled keys return without reaching QLabel, so the event is not passed up to the scroll
        // area, where Space could scroll the pane. Other keys keep their usual handling.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_action();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        setUnderlined(true);
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        setUnderlined(false);
        QLabel::focusOutEvent(event);
    }

private:
    // Works on a copy of the current font and sets it back, so size and weight stay as they are
    // and only the underline changes.
    void setUnderlined(bool underlined)
    {
        QFont shown = font();
        shown.setUnderline(underlined);
        setFont(shown);
    }

    std::function<void()> m_action;
};

QLabel *makePathLink(const QString &text, const QString &identifier, std::function<void()> action, QWidget *parent)
{
    auto *link = new PathLink(text, std::move(action), parent);
    ui::setAccessibilityIdentifier(link, identifier);
    return link;
}

} // namespace

// The clip lookup is a child of the pane, so Qt deletes it together with the pane. The pool and
// the actions are borrowed and are not owned here.
QuarantineDetailPane::QuarantineDetailPane(const QuarantineRecordActions &actions, QThreadPool &lookups,
                                           QWidget *parent, int minimumContentWidth)
    : QScrollArea(parent), m_actions(actions), m_clipLookup(new NewestAnswer(lookups, this)),
      m_minimumContentWidth(minimumContentWidth)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineWhyPanel"));
    // The content keeps the width it is given; its height follows what its rows need at that
    // width (a wrapped fact, a player that settles later), so nothing is drawn over the facts.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's width leaves room for the bar, so showing it only when the reasons run
    // longer than the pane never re-wraps them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab reaches the pane to scroll it by keys; a click on it (or on a preview control in
    // it) leaves the arrow keys with the records.
    setFocusPolicy(Qt::TabFocus);
}

// Repeated calls with the same record, missing flag and resulting width cost only the comparison,
// so callers may call this on each refresh or resize. The comparison covers the whole record, so
// an edited field in the same record also leads to a rebuild.
void QuarantineDetailPane::showRecord(const core::QuarantineRecord &record, bool missing, int paneWidth)
{
    // The 48 is the content's left and right margins of 24 each. With a minimum of 200, a pane of
    // 360 gives 312, while a pane of 240 would give 192 and is raised to 200.
    const int contentWidth = std::max(paneWidth - 48, m_minimumContentWidth);
    const bool sameContent = m_record && *m_record == record && m_missing == missing;
    if (sameContent && contentWidth == m_contentWidth)
        return;
    // These must be set before rebuild(), which reads all three.
    m_record = record;
    m_missing = missing;
    m_contentWidth = contentWidth;
    // A new record starts afresh; a width change of the same record keeps its players.
    if (sameContent && widget()) {
        // The picture's height limit never drops below 320: a width of 312 allows 312 by 320, a
        // width of 500 allows 500 by 500. makePreview() uses the same formula, and the two must
        // agree or a resized photo would differ from a freshly built one.
        if (auto *fitted = widget()->findChild<previews::FittedImagePreview *>())
            fitted->setMaximumPictureSize(contentWidth, std::max(contentWidth, 320));
        widget()->setFixedWidth(contentWidth + 48);
        widget()->adjustSize();
        return;
    }
    // The new record's name, facts and actions show at once, whatever the workers are doing:
    // a click on the pane must never act on the record shown before.
    rebuild();
    // Only photos have a clip to look for. A lookup still pending for an earlier photo is
    // cancelled, since its answer has no place in this content.
    if (recordKind(record) != core::MediaKind::photo) {
        m_clipLookup->cancel();
        return;
    }
    // The preview is put into its waiting state before the lookup starts, so the answer always
    // finds it prepared.
    if (auto *fitted = widget()->findChild<previews::FittedImagePreview *>())
        fitted->awaitLiveVideo();
    // The paths and the record list are copied into the closure here on the main thread, so the
    // worker reads no member of the pane and is unaffected if the record or the store changes
    // while it searches.
    m_clipLookup->run(
        [stored = record.quarantinePath, original = record.originalPath, records = m_actions.state().quarantine()] {
            return core::MotionCompanion::locate(stored, original, records);
        },
        [this](const std::optional<QString> &clip) {
            // The preview is searched for again when the answer arrives instead of being captured,
            // because a rebuild in between deletes the old one and a stored pointer would dangle.
            // An empty result is passed on too, which ends the wait when there is no clip.
            if (QWidget *content = widget())
                if (auto *fitted = content->findChild<previews::FittedImagePreview *>())
                    fitted->setLiveVideo(clip);
        });
}

void QuarantineDetailPane::rebuild()
{
    // The strip is a child of the content deleted next, so its pointer is cleared first. It stays
    // null for a missing record, which is what actionStrip() promises. takeWidget() hands
    // ownership back, hence the delete; on the first build it returns null and the delete does
    // nothing.
    m_strip = nullptr;
    delete takeWidget();
    const core::QuarantineRecord &record = *m_record;

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("quarantineDetailContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *name = new QLabel(record.fileName, content);
    name->setObjectName(QStringLiteral("quarantineDetailName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(ui::textStyleFont(ui::TextStyle::title2, QFont::DemiBold));
    column->addWidget(name);

    auto *path = new QLabel(core::displayFolder(record), content);
    path->setObjectName(QStringLiteral("quarantineDetailPath"));
    path->setTextFormat(Qt::PlainText);
    path->setToolTip(record.originalPath);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(path);
    column->addWidget(path);

    column->addWidget(makePreview(content), 0, Qt::AlignLeft);
    column->addWidget(makeFacts(content));

    if (m_missing) {
        column->addWidget(RecordActionStrip::makeRemoveButton(m_actions, record, content), 0, Qt::AlignLeft);
    } else {
        m_strip = new RecordActionStrip(m_actions, record, content);
        column->addWidget(m_strip);
    }
    column->addStretch(1);

    // Adds back the 48 of margins that showRecord() subtracted, so the column inside is exactly
    // m_contentWidth wide. setWidget() then takes ownership of the content.
    content->setFixedWidth(m_contentWidth + 48);
    content->adjustSize();
    setWidget(content);
}

// Photos and the remaining kinds open on a double click; video and audio get an inline player
// instead and no double-click action. The open handler holds a copy of the record, so it keeps
// acting on the record this preview was built for.
QWidget *QuarantineDetailPane::makePreview(QWidget *parent)
{
    const core::QuarantineRecord &record = *m_record;
    const core::MediaKind kind = recordKind(record);
    const QString stored = record.quarantinePath;
    const auto open = [this, record] { m_actions.open(record); };
    QWidget *preview = nullptr;
    if (kind == core::MediaKind::photo) {
        auto *fitted = new previews::FittedImagePreview(m_contentWidth, std::max(m_contentWidth, 320), parent);
        fitted->setFile(stored);
        new DoubleClickAction(fitted, open);
        preview = fitted;
    } else if (kind == core::MediaKind::video || kind == core::MediaKind::audio) {
        auto *player = new previews::InlineMediaPreview(stored, kind, 260, std::nullopt, parent);
        player->setMaximumWidth(m_contentWidth);
        // Taking the smaller value keeps the minimum from exceeding the maximum set above: a
        // content width of 150 gives 150 for both, a width of 312 gives a range of 200 to 312.
        player->setMinimumWidth(std::min(m_contentWidth, 200));
        preview = player;
    } else {
        auto *thumbnail = new ui::MediaThumbnail(stored, kind, 160, parent);
        new DoubleClickAction(thumbnail, open);
        preview = thumbnail;
    }
    preview->setObjectName(QStringLiteral("quarantineDetailPreview"));
    return preview;
}

// Rows are appended in reading order, and facts that do not apply are left out instead of being
// shown blank. Moving a call therefore moves its row on screen.
QWidget *QuarantineDetailPane::makeFacts(QWidget *parent)
{
    const core::QuarantineRecord &record = *m_record;
    auto *facts = new QWidget(parent);
    facts->setObjectName(QStringLiteral("quarantineFacts"));
    facts->setFont(ui::textStyleFont(ui::TextStyle::caption));
    auto *grid = new QGridLayout(facts);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, kLabelWidth);
    grid->setColumnStretch(1, 1);

    const auto addRow = [&](const QString &title, QWidget *value, const QString &identifier = {}) {
        // rowCount() is taken afresh for each row, so optional rows leave no gaps and no row
        // numbers need to be kept up to date.
        const int row = grid->rowCount();
        auto *label = new QLabel(title, facts);
        label->setObjectName(QStringLiteral("quarantineFactLabel"));
        label->setFixedWidth(kLabelWidth);
        ui::applySecondaryColor(label);
        grid->addWidget(label, row, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        if (!identifier.isEmpty())
            ui::setAccessibilityIdentifier(value, identifier);
    };
    const auto addText = [&](const QString &title, const QString &text, const QString &identifier = {}) {
        addRow(title, makeValue(text, facts), identifier);
    };
    // An optional text that is set but empty counts as absent, so no label appears with nothing
    // beside it.
    const auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };

    addText(QStringLiteral("Type"), kindLabel(record.kindRaw));
    addText(QStringLiteral("Size"), platform::formatByteCount(record.byteSize));
    addText(QStringLiteral("Added"), formatRecordDate(record.quarantinedAt));
    if (record.createdAt)
        addText(QStringLiteral("Created"), formatRecordDate(*record.createdAt));
    if (record.modifiedAt)
        addText(QStringLiteral("Modified"), formatRecordDate(*record.modifiedAt));
    addText(QStringLiteral("Source"), sourcePluralLabel(record.source));
    if (m_missing) {
        auto *status = new QLabel(QStringLiteral("Missing \u2014 the file is no longer there. Vellomar didn\u2019t delete it."),
                                  facts);
        status->setWordWrap(true);
        setTextColor(status, QColor(0xe6, 0x7e, 0x00));
        addRow(QStringLiteral("Status"), status, QStringLiteral("quarantineMissingStatus"));
    }
    // No stored folder means no row. The link shows the display form of the folder, while its
    // action works from the record.
    if (const std::optional<QString> folder = core::displayPath(record)) {
        QLabel *link = makePathLink(*folder, QStringLiteral("quarantineStoredFolderLink"),
                                         [this, record] { m_actions.revealStored(record); }, facts);
        link->setAccessibleDescription(*folder);
        addRow(QStringLiteral("Stored in"), link);
    }
    {
        // The reason's row is one widget, title and text together, so it is found as a whole.
        auto *why = new QWidget(facts);
        ui::setAccessibilityIdentifier(why, QStringLiteral("quarantineWhyReason"));
        ui::setAccessibilityLabel(why, QStringLiteral("Why"));
        why->setAccessibleDescription(record.reason);
        auto *line = new QHBoxLayout(why);
        line->setContentsMargins(0, 0, 0, 0);
        // Matches the grid's own spacing, so the reason starts at 90 + 8 = 98, in line with the
        // values in the other rows, although this row spans both columns with a layout of its own.
        line->setSpacing(grid->horizontalSpacing());
        auto *title = new QLabel(QStringLiteral("Why"), why);
        title->setObjectName(QStringLiteral("quarantineFactLabel"));
        title->setFixedWidth(kLabelWidth);
        ui::applySecondaryColor(title);
        line->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
        line->addWidget(makeValue(record.reason, why), 1, Qt::AlignTop);
        grid->addWidget(why, grid->rowCount(), 0, 1, 2);
    }
    // These facts are tied to the source as well as to their own values, so a rule name on a
    // record from another source is not shown.
    if (record.source == core::QuarantineSource::rules) {
        if (present(record.ruleName))
            addText(QStringLiteral("Rule"), *record.ruleName);
        if (present(record.matchedSummary))
            addText(QStringLiteral("Matched"), *record.matchedSummary);
        if (present(record.intendedDestination))
            addText(QStringLiteral("Would go"), *record.intendedDestination);
    }
    if (record.source == core::QuarantineSource::duplicates && record.keeperPath) {
        addRow(QStringLiteral("Kept instead"),
               makePathLink(*record.keeperPath, QStringLiteral("keeperPathLink"),
                            [this, record] { m_actions.revealKeeper(record); }, facts));
    }
    return facts;
}

} // namespace vellomar::quarantine

/*
 * Shows what the rules would file, the sample tester and the recent activity, all fed by the
 * controller in AppState. The plan goes through PlanListModel to a list painted by
 * PlanRowDelegate, while activity entries become ordinary widgets. Three update paths stay
 * separate: setItems() replaces the plan rows, refresh() sets the texts, the count and the choice
 * between list and empty label, and refreshActivity() rebuilds the log. The constructor connects
 * them to the signals and then runs each once for the first display.
 */
#include "filerules/screens/PreviewColumn.h"

#include "filerules/FileRulesController.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/PlanRowDelegate.h"
#include "filerules/screens/SampleDropZone.h"
#include "state/AppState.h"
#include "ui/Divider.h"
#include "ui/Theme.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

void PlanListModel::setItems(const QList<FileRulePlanItem> &items)
{
    // The copy must lie between the two reset calls: the view drops its current row, selection and
    // cached layout, so none of them can point into the old list.
    beginResetModel();
    m_items = items;
    endResetModel();
}

// The list is flat, so a valid parent has no children; otherwise the model would claim a full set
// of rows under each row.
int PlanListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant PlanListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const FileRulePlanItem &item = m_items.at(index.row());
    // PlanRowDelegate reads the name and the reason through AccessibleTextRole and ToolTipRole and
    // lays them out apart; DisplayRole joins them with a line break for callers that ask for plain
    // text.
    switch (role) {
    case Qt::DisplayRole: return QString(item.fileName + QLatin1Char('\n') + item.reason);
    case Qt::AccessibleTextRole: return item.fileName;
    case Qt::ToolTipRole: return item.reason;
    default: return {};
    }
}

PreviewColumn::PreviewColumn(app::AppState &state, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_title(new QLabel(this)),
      m_libraryLine(makeCaption(QString(), this)),
      m_count(new QLabel(this)),
      m_sample(new SampleDropZone(state.fileRules(), this)),
      m_notice(makeCaption(QString(), this)),
      m_previewList(new QListView(this)),
      m_previewEmpty(new QLabel(QStringLiteral("No matching files in watched folders."), this)),
      m_activityList(new QWidget(this)),
      m_activityRows(new QVBoxLayout(m_activityList)),
      m_activityEmpty(makeCaption(QStringLiteral("Filed items show up here."), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title->setObjectName(QStringLiteral("fileRulesPreviewTitle"));
    m_title->setFont(ui::textStyleFont(ui::TextStyle::title3, QFont::DemiBold));
    titles->addWidget(m_title);
    titles->addWidget(m_libraryLine);
    header->addLayout(titles, 1);
    m_count->setObjectName(QStringLiteral("fileRulesPreviewCount"));
    m_count->setFont(ui::textStyleFont(ui::TextStyle::caption, QFont::DemiBold));
    m_count->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; padding: 2px 8px;")
                               .arg(ui::cssColor(ui::color::withOpacity(ui::color::appAccent(), 0.12))));
    header->addWidget(m_count);
    layout->addLayout(header);

    auto *sampleMargin = new QVBoxLayout;
    sampleMargin->setContentsMargins(16, 0, 16, 12);
    sampleMargin->addWidget(m_sample);
    layout->addLayout(sampleMargin);

    m_notice->setObjectName(QStringLiteral("fileRulesNotice"));
    m_notice->setContentsMargins(16, 0, 16, 8);
    layout->addWidget(m_notice);

    m_previewList->setObjectName(QStringLiteral("fileRulesPreviewList"));
    m_previewList->setModel(&m_plan);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    m_previewList->setItemDelegate(new PlanRowDelegate(m_previewList));
    // Rows take their own heights; laid out in batches so a plan of 100,000 files shows at
    // once, and again when the width changes the wrapping.
    m_previewList->setUniformItemSizes(false);
    m_previewList->setLayoutMode(QListView::Batched);
    m_previewList->setBatchSize(200);
    m_previewList->setResizeMode(QListView::Adjust);
    m_previewList->setWordWrap(true);
    // A painted row cannot select its text: Copy (the shortcut or the row's menu) puts the
    // current row's reason on the clipboard.
    auto *copyReason = new QAction(QStringLiteral("Copy Reason"), m_previewList);
    copyReason->setObjectName(QStringLiteral("fileRulesCopyReason"));
    copyReason->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the list itself has focus, so Copy elsewhere in the window
    // keeps its own meaning.
    copyReason->setShortcutContext(Qt::WidgetShortcut);
    connect(copyReason, &QAction::triggered, this, [this] {
        const QModelIndex current = m_previewList->currentIndex();
        // No row is current right after a model reset, and then the clipboard is left as it was.
        if (current.isValid())
            QGuiApplication::clipboard()->setText(current.data(Qt::ToolTipRole).toString());
    });
    m_previewList->addAction(copyReason);
    m_previewList->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_previewList->setFrameShape(QFrame::NoFrame);
    m_previewList->setAccessibleName(QStringLiteral("Preview"));
    m_previewEmpty->setObjectName(QStringLiteral("fileRulesPreviewEmpty"));
    m_previewEmpty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_previewEmpty->setContentsMargins(16, 0, 16, 0);
    m_previewEmpty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui::applySecondaryColor(m_previewEmpty);
    // List and empty label both have stretch 1; refresh() shows exactly one of them, so either
    // fills the same space above the divider.
    layout->addWidget(m_previewList, 1);
    layout->addWidget(m_previewEmpty, 1);

    layout->addWidget(ui::makeDivider(this));

    auto *activity = new QWidget(this);
    activity->setMinimumHeight(140);
    auto *activityLayout = new QVBoxLayout(activity);
    activityLayout->setContentsMargins(0, 0, 0, 0);
    activityLayout->setSpacing(8);
    auto *heading = makeHeadline(QStringLiteral("Activity"), activity);
    heading->setContentsMargins(16, 12, 16, 0);
    activityLayout->addWidget(heading);
    m_activityList->setObjectName(QStringLiteral("fileRulesActivityLog"));
    m_activityRows->setContentsMargins(16, 0, 16, 8);
    m_activityRows->setSpacing(6);
    auto *activityScroll = new QScrollArea(activity);
    m_activityScroll = activityScroll;
    activityScroll->setWidgetResizable(true);
    activityScroll->setFrameShape(QFrame::NoFrame);
    // The log scrolls by keyboard too; a ring shows when it has focus (its place is kept
    // when it has none, so nothing shifts).
    activityScroll->setStyleSheet(QStringLiteral("QScrollArea { border: 2px solid transparent; border-radius: 6px; }"
                                                 "QScrollArea:focus { border-color: %1; }")
                                      .arg(ui::cssColor(ui::color::focusRing())));
    activityScroll->setWidget(m_activityList);
    activityLayout->addWidget(activityScroll, 1);
    m_activityEmpty->setObjectName(QStringLiteral("fileRulesActivityEmpty"));
    m_activityEmpty->setContentsMargins(16, 0, 16, 16);
    activityLayout->addWidget(m_activityEmpty);
    layout->addWidget(activity);

    FileRulesController &rules = state.fileRules();
    connect(&rules, &FileRulesController::changed, this, &PreviewColumn::refresh);
    connect(&rules, &FileRulesController::previewChanged, this, [this] { m_plan.setItems(m_state.fileRules().preview()); });
    connect(&rules, &FileRulesController::activityChanged, this, &PreviewColumn::refreshActivity);
    connect(&state, &app::AppState::libraryChanged, this, &PreviewColumn::refresh);
    m_plan.setItems(rules.preview());
    refresh();
    refreshActivity();
}

void PreviewColumn::refresh()
{
    const FileRulesController &rules = m_state.fileRules();
    m_title->setText(rules.trust().dryRunOnly ? QStringLiteral("Dry run") : QStringLiteral("Would file"));
    const qsizetype scanned = m_state.library().size();
    // With no library files there is nothing to compare against, so the line turns into a hint;
    // with 1200 files it reads "Using 1200 scanned library files for duplicate checks."
    m_libraryLine->setText(scanned > 0
                               ? QStringLiteral("Using %1 scanned library files for duplicate checks.").arg(scanned)
                               : QStringLiteral("Scan folders once so duplicate rules can compare against your library."));
    // The count comes from the controller, not from m_plan, so it does not depend on whether the
    // model has been refilled yet.
    const QString count = QString::number(rules.preview().size());
    m_count->setText(count);
    m_count->setAccessibleName(count);
    m_previewList->setVisible(!rules.preview().isEmpty());
    m_previewEmpty->setVisible(rules.preview().isEmpty());
    m_sample->refresh();
    // A missing notice and an empty one are treated alike: the line is hidden and takes no space.
    const QString notice = rules.lastNotice().value_or(QString());
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
}

void PreviewColumn::refreshActivity()
{
    const QList<FileRuleActivityEntry> &activity = m_state.fileRules().activity();
    // Rows are rebuilt from nothing on each call. This also removes the stretch added at the end
    // of the previous call, so stretches do not pile up above the new rows.
    clearLayout(m_activityRows);
    // mid() stops at the end of the list: 55 entries give the first 40, 12 entries give all 12.
    // The list must therefore arrive with the newest first for the limit to drop the oldest.
    for (const FileRuleActivityEntry &entry : activity.mid(0, kShownActivityEntries)) {
        auto *row = new QWidget(m_activityList);
        row->setObjectName(QStringLiteral("fileRulesActivityRow"));
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        auto *name = new QLabel(entry.fileName, row);
        name->setFont(ui::textStyleFont(ui::TextStyle::caption, QFont::Medium));
        rowLayout->addWidget(name);
        rowLayout->addWidget(makeCaption(entry.ruleName + QStringLiteral(" · ") + entry.summary, row, true));
        showRow(m_activityRows, row);
    }
    // The stretch takes the spare height, which keeps a few rows together at the top of the log.
    m_activityRows->addStretch();
    // The whole scroll area is hidden, not only m_activityList, so that no empty frame stays above
    // the placeholder text.
    m_activityScroll->setVisible(!activity.isEmpty());
    m_activityEmpty->setVisible(activity.isEmpty());
}

} // namespace vellomar::filerules::screens

/*
 * Lets the user test one file against the rules. A dropped path and a picked one both end in the
 * controller's previewSample(), and this widget stores neither the path nor the matches. refresh()
 * reads the sample's name and its matches back and rebuilds the subtitle and rows. No signal is
 * connected to refresh() here, so the owner calls it when the sample or its matches change. The
 * drag handlers decide only whether a drop is taken and whether the zone is highlighted.
 */
#include "filerules/screens/SampleDropZone.h"

#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/RulesFilePanels.h"
#include "filerules/screens/RulesSection.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

// The first dropped URL when it names a local file; only that one is tested.
std::optional<QString> firstLocalFile(const QMimeData *data)
{
    // The null and empty checks have to precede first(). A web link dragged from a browser fails
    // the last test, and when such a link comes first, a local file behind it is not considered.
    if (!data || !data->hasUrls() || data->urls().isEmpty() || !data->urls().first().isLocalFile())
        return std::nullopt;
    return data->urls().first().toLocalFile();
}

} // namespace

SampleDropZone::SampleDropZone(FileRulesController &rules, QWidget *parent)
    : ui::RoundedPanel(12.0, parent), m_rules(rules), m_subtitle(makeCaption(QString(), this)), m_rows(new QVBoxLayout)
{
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    new ui::UITestProbe(QStringLiteral("fileRulesSampleDrop"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Try a sample file"), this);
    title->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::DemiBold));
    layout->addWidget(title);
    layout->addWidget(m_subtitle);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    auto *buttons = new QHBoxLayout;
    auto *pick = makeTextButton(QStringLiteral("Choose file…"), QStringLiteral("fileRulesSamplePick"), this);
    // Not in the initializer list, so it has to be assigned before the refresh() at the end of the
    // constructor, which shows or hides it.
    m_clear = makeTextButton(QStringLiteral("Clear"), QString(), this);
    for (QPushButton *button : {pick, m_clear}) {
        button->setFont(ui::textStyleFont(ui::TextStyle::caption));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // The buttons come before the sample's rows: a chosen sample brings its rules and "Clear"
    // takes them away, and above the buttons they would push them down and pull them back
    // up, away from (or under) the pointer that pressed them.
    layout->addLayout(buttons);
    layout->addLayout(m_rows);
    // Room the zone has for a moment, before it shrinks to its rows, stays under them.
    layout->addStretch(1);

    connect(pick, &QPushButton::clicked, this, [this] {
        // A cancelled panel gives no path and leaves the current sample as it is.
        if (const auto path = rulesFilePanelPresenter().chooseSampleFile())
            m_rules.previewSample(*path);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_rules.clearSample(); });
    refresh();
}

void SampleDropZone::refresh()
{
    const std::optional<QString> &name = m_rules.sampleFileName();
    m_subtitle->setText(name ? QStringLiteral("Matching “%1”").arg(*name)
                             : QStringLiteral("Drop a file here to see which rules would apply."));
    m_clear->setVisible(name.has_value());
    // Rows are rebuilt rather than matched to earlier ones; without clearing first, a second
    // refresh would list each match twice.
    clearLayout(m_rows);
    for (const FileRulePlanItem &item : m_rules.samplePreview()) {
        // Both values go into one arg() call, so a rule named "%2 invoices" keeps its text. With
        // chained calls the second one would replace the "%2" inside the name.
        auto *row = new QLabel(QStringLiteral("• %1 → %2").arg(item.ruleName, filerules::title(item.action.kind)), this);
        row->setObjectName(QStringLiteral("fileRulesSampleRow"));
        row->setFont(ui::textStyleFont(ui::TextStyle::caption));
        row->setWordWrap(true);
        showRow(m_rows, row);
    }
}

void SampleDropZone::setTargeted(bool targeted)
{
    m_targeted = targeted;
    setFillColor(targeted ? ui::color::withOpacity(ui::color::appAccent(), 0.08) : QColor());
    setStrokeColor(targeted ? ui::color::appAccent() : QColor());
    update();
}

// Leaving the event unaccepted refuses the drag: Qt then sends no leave or drop for it, so the
// highlight must not be turned on before the check has passed.
void SampleDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!firstLocalFile(event->mimeData()))
        return;
    event->acceptProposedAction();
    setTargeted(true);
}

void SampleDropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    ui::RoundedPanel::dragLeaveEvent(event);
}

void SampleDropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, and before the early
    // return so that it goes whatever was dropped.
    setTargeted(false);
    // Read again from the drop event, as nothing is kept from the drag's entry.
    const std::optional<QString> path = firstLocalFile(event->mimeData());
    if (!path)
        return;
    event->acceptProposedAction();
    m_rules.previewSample(*path);
}

} // namespace vellomar::filerules::screens

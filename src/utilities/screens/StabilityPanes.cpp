/*
 * Builds the two cards of the Stability tool and replaces both whenever showSummary is given a
 * summary. A card is a snapshot: its texts, rows and choice of buttons are fixed from the summary
 * and the monitor's state when it is built, so a pause or stop becomes visible only with the next
 * showSummary. Clicks go either straight to the monitor, through a guarded pointer, or out to the
 * owner through the callbacks in Actions, which may be left unset.
 */
#include "utilities/screens/StabilityPanes.h"

#include "platform/ByteCountText.h"
#include "platform/DateTimeText.h"
#include "stability/StabilityMonitorController.h"
#include "ui/ElidedLabel.h"
#include "ui/ScreenStyle.h"
#include "ui/Theme.h"
#include "utilities/screens/UtilityPaneParts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::utilities {
namespace {

// The widgets start without a parent; adding them to the row's layout makes the row their owner,
// and the row in turn is placed by the caller.
QWidget *processRow(const QString &name, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *nameLabel = new ui::ElidedLabel;
    nameLabel->setFont(ui::textStyleFont(ui::TextStyle::caption));
    nameLabel->setFullText(name);
    // The stretch gives the name all the spare width, so a long name is elided while the figure
    // beside it keeps its room.
    layout->addWidget(nameLabel, 1);
    QLabel *valueLabel = makeText(value, ui::TextStyle::caption, Tone::secondary);
    layout->addWidget(valueLabel);
    row->setObjectName(QStringLiteral("utilityStabilityProcessRow"));
    return row;
}

// Draws a heading and the first rows of a list. The caller supplies the function that turns a
// process into its figure, so CPU and memory share this code.
void addTopList(QVBoxLayout *column, const QString &heading, const QList<stability::StabilityProcessSnapshot> &list,
                const std::function<QString(const stability::StabilityProcessSnapshot &)> &value)
{
    // An empty list leaves out the heading too, so no title stands over nothing.
    if (list.isEmpty())
        return;
    QLabel *title = makeText(heading, ui::TextStyle::subheadline, Tone::primary, false, QFont::DemiBold);
    title->setContentsMargins(0, 6, 0, 0);
    column->addWidget(title);
    // Takes the entries in the order given and does not sort, so the list must arrive with the
    // highest first. With kTopProcessRows at 8, twelve entries give eight rows and three give
    // three.
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), kTopProcessRows); ++i)
        column->addWidget(processRow(list[i].name, value(list[i])));
}

QWidget *reportRow(const stability::DiagnosticReportEntry &entry, const std::function<void()> &action)
{
    auto *row = new RowButton;
    row->setObjectName(QStringLiteral("utilityStabilityReportRow"));
    row->setToolTip(QStringLiteral("Analyze this system diagnostic report"));
    // The button gets no text of its own, only child labels, so a screen reader needs this name.
    row->setAccessibleName(entry.processName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(makeText(entry.processName, ui::TextStyle::subheadline, Tone::primary, false, QFont::DemiBold));
    auto *file = new ui::ElidedLabel;
    file->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    // Only the file name is drawn; the full path stays in the entry that the click action carries.
    file->setFullText(QFileInfo(entry.path).fileName());
    left->addWidget(file);
    layout->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    QLabel *analyze = makeText(QStringLiteral("Analyze"), ui::TextStyle::caption2, Tone::primary, false, QFont::Medium);
    // Changes a copy of the label's palette and sets it back, so only the text colour differs from
    // the other labels.
    QPalette palette = analyze->palette();
    palette.setColor(QPalette::WindowText, ui::color::appAccent());
    analyze->setPalette(palette);
    analyze->setAlignment(Qt::AlignRight);
    right->addWidget(analyze);
    QLabel *date = makeText(platform::abbreviatedDateTimeText(entry.date), ui::TextStyle::caption2,
                            Tone::tertiary);
    date->setAlignment(Qt::AlignRight);
    right->addWidget(date);
    layout->addLayout(right);
    row->passClicksThroughChildren();
    // The connection keeps its own copy of the action and ends with the row, so the caller's
    // function object need not outlive this call.
    QObject::connect(row, &QAbstractButton::clicked, row, action);
    return row;
}

} // namespace

// QString::asprintf writes a decimal point in any locale. The value is not capped, so 120 gives
// "120.0%".
QString cpuShareText(double percent)
{
    return QString::asprintf("%.1f%%", percent);
}

// The paused flag counts only while monitoring is on. With both true the text begins "Monitor on
// (paused). Closing this window".
QString monitorStatusText(bool isMonitoring, bool isPaused)
{
    if (!isMonitoring)
        return QStringLiteral("Samples every 60s · keeps 7 days locally · tray Quit stops everything.");
    return QStringLiteral("Monitor on") + (isPaused ? QStringLiteral(" (paused)") : QString())
        + QStringLiteral(". Closing this window keeps the tray sampler running. Quit from the tray icon to "
                         "stop.");
}

// Only an empty column is set up here; the cards first appear with showSummary. The monitor is not
// owned and may be null.
StabilityPanes::StabilityPanes(stability::StabilityMonitorController *monitor, Actions actions, QWidget *parent)
    : QWidget(parent), m_monitor(monitor), m_actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
}

void StabilityPanes::showSummary(const stability::StabilitySummary &summary)
{
    // A click inside a card may be what led here: the old cards go once it has returned.
    for (QWidget *old : {m_monitorCard, m_reportsCard}) {
        // Both pointers are null on the first call, when there is nothing to take away.
        if (old) {
            // Hidden at once because deletion waits for the event loop: a visible old card would
            // keep its place in the layout above the new one until then.
            old->hide();
            old->deleteLater();
        }
    }
    // Overwriting the pointers here means that a second call before the deferred deletion handles
    // only the newer cards and never touches the old ones again.
    m_monitorCard = makeMonitorCard(summary);
    m_reportsCard = makeReportsCard(summary);
    layout()->addWidget(m_monitorCard);
    layout()->addWidget(m_reportsCard);
    m_monitorCard->show();
    m_reportsCard->show();
}

QWidget *StabilityPanes::makeMonitorCard(const stability::StabilitySummary &summary)
{
    // The card has this widget as its parent from the start, so it is owned before it reaches the
    // layout.
    auto *card = new UtilityCard(QStringLiteral("utilityStabilityMonitor"), 10, this);
    QVBoxLayout *column = card->column();
    column->addWidget(makeText(QStringLiteral("Realtime history (optional)"), ui::TextStyle::headline));
    column->addWidget(makeText(
        QStringLiteral("Vellomar has no computer-wide CPU/RAM history by default. Start the background monitor and "
                       "leave it running for a few days to build a local timeline. Sleep, shutdown, and time the "
                       "monitor is off show up as gaps — we do not invent data."),
        ui::TextStyle::caption, Tone::secondary, true));
    QLabel *coverage = makeText(summary.coverage.describe(), ui::TextStyle::subheadline, Tone::primary, true);
    coverage->setObjectName(QStringLiteral("utilityStabilityCoverage"));
    column->addWidget(coverage);
    // A missing monitor reads as not monitoring; the null test comes first in each condition, so
    // the pointer is never followed when null.
    const bool monitoring = m_monitor && m_monitor->isMonitoring();
    QLabel *status = makeText(monitorStatusText(monitoring, m_monitor && m_monitor->isPaused()), ui::TextStyle::caption,
                              Tone::secondary, true);
    status->setObjectName(QStringLiteral("utilityStabilityMonitorStatus"));
    column->addWidget(status);
    column->addWidget(makeMonitorButtons());
    // The login item line takes up room only when the monitor has something to say.
    if (m_monitor && !m_monitor->loginItemMessage().isEmpty()) {
        QLabel *message = makeText(m_monitor->loginItemMessage(), ui::TextStyle::caption2, Tone::secondary, true);
        message->setObjectName(QStringLiteral("utilityStabilityLoginItemMessage"));
        column->addWidget(message);
    }
    // Both lists come from the summary, not from the monitor, so they can still be drawn while
    // monitoring is off.
    addTopList(column, QStringLiteral("Last sample — top CPU (from our monitor only)"), summary.recentTopCPU,
               [](const stability::StabilityProcessSnapshot &process) { return cpuShareText(process.cpuPercent); });
    addTopList(column, QStringLiteral("Last sample — top memory (from our monitor only)"), summary.recentTopRAM,
               [](const stability::StabilityProcessSnapshot &process) {
                   return platform::formatByteCount(process.residentBytes);
               });
    return card;
}

// Offers the controls that fit the state: Start when the monitor is absent or off, Resume and Quit
// when it is paused, Pause and Quit when it runs.
QWidget *StabilityPanes::makeMonitorButtons()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The action parameter is auto because each lambda passed in has its own type. Capturing by
    // reference is fine here, as the helper is used only inside this method; the connected action
    // itself is copied.
    const auto addButton = [&](const QString &title, const QString &identifier, bool prominent, auto action) {
        auto *button = new QPushButton(title, row);
        if (!identifier.isEmpty())
            button->setObjectName(identifier);
        if (prominent)
            button->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("3px 12px")));
        connect(button, &QPushButton::clicked, this, action);
        layout->addWidget(button);
        return button;
    };
    // The click handlers hold a copy of this QPointer, which turns null if the controller is
    // destroyed, so a click on a card that outlives it does nothing.
    const QPointer<stability::StabilityMonitorController> monitor = m_monitor;
    if (!monitor || !monitor->isMonitoring()) {
        // Start is the only button that asks the owner for a refresh; the others just tell the
        // monitor and leave the redraw to the owner. The refresh may replace the card this button
        // sits in, which works because showSummary defers the deletion.
        QPushButton *start = addButton(QStringLiteral("Start background monitor"),
                                       QStringLiteral("utilityStabilityStartMonitor"), true, [this, monitor] {
                                           if (!monitor)
                                               return;
                                           monitor->start();
                                           if (m_actions.refresh)
                                               m_actions.refresh();
                                       });
        // A monitor that exists but is off leaves the button enabled; only a missing one disables
        // it.
        start->setEnabled(monitor != nullptr);
    } else {
        if (monitor->isPaused())
            addButton(QStringLiteral("Resume"), QStringLiteral("utilityStabilityResumeMonitor"), true, [monitor] {
                if (monitor)
                    monitor->resume();
            });
        else
            addButton(QStringLiteral("Pause"), QStringLiteral("utilityStabilityPauseMonitor"), false, [monitor] {
                if (monitor)
                    monitor->pause();
            });
        addButton(QStringLiteral("Quit monitor"), QStringLiteral("utilityStabilityQuitMonitor"), false, [monitor] {
            if (monitor)
                monitor->stop(false);
        });
    }
    // The stretch takes the spare width, keeping the buttons together at the leading edge.
    layout->addStretch(1);
    return row;
}

QWidget *StabilityPanes::makeReportsCard(const stability::StabilitySummary &summary)
{
    auto *card = new UtilityCard(QStringLiteral("utilityStabilityReports"), 10, this);
    QVBoxLayout *column = card->column();
    column->addWidget(makeText(QStringLiteral("After a freeze or crash"), ui::TextStyle::headline));
    column->addWidget(makeText(
        QStringLiteral("These are the system’s diagnostic reports — Vellomar did not capture the event unless the "
                       "monitor was already running. Not every freeze leaves a report. Click a row for a plain-English "
                       "analysis, or Refresh to reload this list."),
        ui::TextStyle::caption, Tone::secondary, true));
    // With no reports the card ends here, with the explanation and one line of text in place of
    // rows.
    if (summary.reports.isEmpty()) {
        QLabel *empty = makeText(QStringLiteral("No crash/hang reports listed yet. Click Refresh to look for crash "
                                                "reports again (not every freeze leaves one)."),
                                 ui::TextStyle::body, Tone::secondary, true);
        empty->setObjectName(QStringLiteral("utilityStabilityReportsEmpty"));
        column->addWidget(empty);
        return card;
    }
    // Shows the first reports in the order the summary holds them, without sorting: forty reports
    // give kReportRows, that is 25, rows.
    for (qsizetype i = 0; i < std::min<qsizetype>(summary.reports.size(), kReportRows); ++i) {
        // Copied, and copied again into the click handler, because the summary is only borrowed
        // for this call while the click can come much later.
        const stability::DiagnosticReportEntry entry = summary.reports[i];
        column->addWidget(reportRow(entry, [this, entry] {
            // Calling an empty std::function throws, so an unset callback is skipped and the click
            // has no effect.
            if (m_actions.analyze)
                m_actions.analyze(entry);
        }));
    }
    return card;
}

} // namespace vellomar::utilities

/*
 * Lays out one finished report analysis as a dialog and turns the same data into plain text for
 * the clipboard. The constructor stores the analysis and then builds header, scrolling content and
 * footer from that copy once; nothing here refreshes the widgets afterwards. The make functions
 * return widgets without a parent, and the layout or scroll area that receives them takes
 * ownership. The buttons in the footer read the same stored copy, and a failed reveal leaves the
 * dialog as a signal.
 */
#include "stability/screens/DiagnosticReportAnalysisSheet.h"

#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/RevealInFileManager.h"
#include "ui/Theme.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace vellomar::stability {
namespace {

// Plain text is forced because QLabel otherwise guesses the format, and report text that looks
// like HTML would be rendered as markup instead of shown as written. The label has no parent until
// the caller adds it to a layout.
QLabel *selectableLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

// A section of the content: a headline over a column spaced 8.
std::pair<QWidget *, QVBoxLayout *> section(const QString &objectName, const QString &title)
{
    // The column belongs to the widget, but the widget belongs to nobody yet, so the caller has to
    // place it in a layout. The column is handed back as well so that rows can be added under the
    // headline.
    auto *widget = new QWidget;
    widget->setObjectName(objectName);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QLabel(title);
    heading->setFont(ui::textStyleFont(ui::TextStyle::headline));
    column->addWidget(heading);
    return {widget, column};
}

} // namespace

// The analysis has to be stored in the initialiser list, since the make functions called in the
// body read m_analysis. The parameter has been moved from by then, so the body must not use it.
DiagnosticReportAnalysisSheet::DiagnosticReportAnalysisSheet(DiagnosticReportAnalysis analysis, QWidget *parent)
    : QDialog(parent), m_analysis(std::move(analysis))
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("diagnosticAnalysisSheet"));
    setWindowTitle(QStringLiteral("Report analysis"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(ui::makeDivider(this));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("diagnosticAnalysisScroll"));
    // Lets the content follow the width of the viewport, so the word-wrapped labels rewrap when
    // the dialog is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(makeContent());
    // The stretch gives spare height to the scroll area alone, which keeps header and footer in
    // view however long the report is.
    layout->addWidget(scroll, 1);
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(makeFooter());
}

QWidget *DiagnosticReportAnalysisSheet::makeHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Report analysis"));
    title->setFont(ui::textStyleFont(ui::TextStyle::title2, QFont::DemiBold));
    auto *file = new ui::ElidedLabel;
    file->setObjectName(QStringLiteral("diagnosticAnalysisFileName"));
    // Shows the last path component only: "/var/reports/a.ips" becomes "a.ips". The full path
    // appears in the copied summary.
    file->setFullText(QFileInfo(m_analysis.path).fileName());
    file->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(file);
    titles->addWidget(title);
    titles->addWidget(file);
    row->addLayout(titles, 1);
    auto *done = new QPushButton(QStringLiteral("Done"));
    ui::setAccessibilityIdentifier(done, QStringLiteral("diagnosticAnalysisDone"));
    done->setDefault(true); // Return closes the sheet
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done, 0, Qt::AlignVCenter);
    return header;
}

QWidget *DiagnosticReportAnalysisSheet::makeContent()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *explanation = selectableLabel(m_analysis.plainEnglish);
    explanation->setObjectName(QStringLiteral("diagnosticAnalysisExplanation"));
    explanation->setFont(ui::textStyleFont(ui::TextStyle::body));
    column->addWidget(explanation);
    column->addWidget(makeFactsSection());
    // With no frames the whole section is left out, so no headline stands over an empty list.
    if (!m_analysis.topFrames.isEmpty())
        column->addWidget(makeTopFramesSection());
    auto *notes = new QLabel(m_analysis.parseNotes);
    notes->setObjectName(QStringLiteral("diagnosticAnalysisParseNotes"));
    notes->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    notes->setWordWrap(true);
    // The tertiary style: the secondary colour, fainter.
    QPalette palette = notes->palette();
    // WindowText is the role a QLabel paints its text with. Changing it in a copy of the label's
    // own palette leaves the other roles as they were.
    palette.setColor(QPalette::WindowText, ui::color::withOpacity(ui::color::secondary(), 0.7));
    notes->setPalette(palette);
    column->addWidget(notes);
    // Takes up the spare height when the text is shorter than the viewport, so the rows stay
    // together at the top.
    column->addStretch(1);
    return content;
}

QWidget *DiagnosticReportAnalysisSheet::makeFactsSection()
{
    const auto [facts, column] = section(QStringLiteral("diagnosticAnalysisFacts"), QStringLiteral("What the system recorded"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 140);
    grid->setColumnStretch(1, 1);
    // Rows that appear only when their text is not empty, in the order they are shown.
    const std::pair<QString, QString> optionalRows[] = {
        {QStringLiteral("ID"), m_analysis.bundleID},
        {QStringLiteral("When"), m_analysis.capturedAt},
        {QStringLiteral("System"), m_analysis.osVersion},
        {QStringLiteral("Exception"), m_analysis.exceptionType},
        {QStringLiteral("Signal"), m_analysis.signal},
        {QStringLiteral("Termination"), m_analysis.terminationSummary},
        {QStringLiteral("Parent"), m_analysis.parentProcess},
    };
    // The process row is added without a check, so it is there even when the name is empty.
    QList<std::pair<QString, QString>> rows{{QStringLiteral("Process"), m_analysis.processName}};
    for (const auto &row : optionalRows) {
        if (!row.second.isEmpty())
            rows.append(row);
    }
    // A count of 0 or 1 says nothing about repetition and gets no row; 2 is the first that does.
    if (m_analysis.consecutiveCrashCount >= 2)
        rows.append({QStringLiteral("Consecutive crashes"), QString::number(m_analysis.consecutiveCrashCount)});
    // A false flag covers both "not a system process" and "could not tell", so the text claims no
    // more than that.
    rows.append({QStringLiteral("System process?"),
                 m_analysis.isAppleSystemProcess ? QStringLiteral("Likely yes") : QStringLiteral("No / unknown")});
    // The grid row is the index in the filtered list, so skipped facts leave no gaps. With only a
    // process name and a signal set and a count of 1, Process is row 0, Signal row 1 and "System
    // process?" row 2.
    for (int i = 0; i < rows.size(); ++i) {
        auto *label = new QLabel(rows.at(i).first);
        label->setObjectName(QStringLiteral("diagnosticAnalysisFactLabel"));
        label->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
        // Same width as the minimum of column 0, so the values line up and the rest of the width
        // goes to column 1.
        label->setFixedWidth(140);
        ui::applySecondaryColor(label);
        auto *value = selectableLabel(rows.at(i).second);
        value->setObjectName(QStringLiteral("diagnosticAnalysisFactValue"));
        value->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
        grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, i, 1, Qt::AlignTop);
    }
    column->addLayout(grid);
    return facts;
}

QWidget *DiagnosticReportAnalysisSheet::makeTopFramesSection()
{
    const auto [frames, column] = section(QStringLiteral("diagnosticAnalysisFrames"), QStringLiteral("Top of crashed/hung thread"));
    auto *note = new QLabel(QStringLiteral("Symbols the system already resolved in the report (if any)."));
    note->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(note);
    column->addWidget(note);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font comes with its own size; this matches it to the caption above.
    // The caption font must be sized in points, as pointSizeF() gives -1 for one sized in pixels.
    mono.setPointSizeF(ui::textStyleFont(ui::TextStyle::caption).pointSizeF());
    for (const QString &frame : m_analysis.topFrames) {
        auto *line = selectableLabel(frame);
        line->setObjectName(QStringLiteral("diagnosticAnalysisFrame"));
        line->setFont(mono);
        column->addWidget(line);
    }
    return frames;
}

QWidget *DiagnosticReportAnalysisSheet::makeFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    auto *reveal = new QPushButton(QStringLiteral("Show in the file manager"));
    ui::setAccessibilityIdentifier(reveal, QStringLiteral("diagnosticAnalysisReveal"));
    // Push buttons in a dialog are auto-default, so one with the focus would take Return away from
    // "Done".
    reveal->setAutoDefault(false);
    // Success is silent and the sheet stays open either way; only a failure is passed on, with its
    // message.
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (const platform::Status shown = ui::revealInFileManager(m_analysis.path); !shown.ok())
            Q_EMIT revealFailed(shown.error().message);
    });
    auto *copy = new QPushButton(QStringLiteral("Copy summary"));
    ui::setAccessibilityIdentifier(copy, QStringLiteral("diagnosticAnalysisCopy"));
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &DiagnosticReportAnalysisSheet::copySummary);
    row->addWidget(reveal);
    row->addWidget(copy);
    row->addStretch(1);
    return footer;
}

// Works from its argument alone, so the text can be had without a dialog. For the explanation "It
// crashed.", process "foo", signal "SIGSEGV" and no frames, the lines are the explanation, a blank
// one, "Process: foo", "Signal: SIGSEGV" and the file.
QString DiagnosticReportAnalysisSheet::summaryText(const DiagnosticReportAnalysis &analysis)
{
    QStringList lines{analysis.plainEnglish, QString(), QStringLiteral("Process: ") + analysis.processName};
    // Points at the caller's strings instead of copying them, which holds because the analysis
    // outlives this function's loop.
    const std::pair<const char *, const QString *> facts[] = {
        {"ID: ", &analysis.bundleID},
        {"Exception: ", &analysis.exceptionType},
        {"Signal: ", &analysis.signal},
        {"Termination: ", &analysis.terminationSummary},
    };
    for (const auto &[label, value] : facts) {
        if (!value->isEmpty())
            lines.append(QString::fromLatin1(label) + *value);
    }
    lines.append(QStringLiteral("File: ") + analysis.path);
    if (!analysis.topFrames.isEmpty()) {
        // An empty entry becomes a blank line once joined, which sets the frames apart from the
        // facts.
        lines.append(QString());
        lines.append(QStringLiteral("Frames:"));
        lines.append(analysis.topFrames);
    }
    // Joining puts line feeds between entries only, hence none after the last.
    return lines.join(QLatin1Char('\n'));
}

void DiagnosticReportAnalysisSheet::copySummary() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(summaryText(m_analysis));
}

} // namespace vellomar::stability

/*
 * Builds the cards that steer a scan, and two more with fixed content. A switch or segment writes
 * the user's choice to AppState, AppState signals the change, and refresh() copies the stored
 * value back into the widgets, so AppState stays the one source of what is shown. While refresh()
 * does this it blocks the widgets' signals, because a checkbox reports changes made by code as
 * well as by the user, and these would be written back as new choices. The tables near the top
 * drive both the building of the rows and their later redraw, so their order ties each widget to
 * its setting.
 */
#include "settings/SettingsScanCards.h"

#include "settings/LegalAcceptanceView.h"
#include "settings/LegalDocument.h"
#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <sched.h>

namespace vellomar::settings {
namespace {

using core::ScanScope;
using core::ScanSpeed;

// A switch with a title and, under it, a caption-font explanation.
QCheckBox *makeSwitch(const QString &title, const QString &subtitle, const QString &identifier, QWidget *parent,
                      QVBoxLayout *rows)
{
    // Switch and caption share one row widget, so the card sees a single row and the gap between
    // the two is 2 instead of the card's own spacing.
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *toggle = new QCheckBox(title, row);
    ui::setAccessibilityIdentifier(toggle, identifier);
    toggle->setAccessibleName(title);
    auto *caption = new QLabel(subtitle, row);
    caption->setFont(ui::textStyleFont(ui::TextStyle::caption));
    caption->setWordWrap(true);
    // Sets the caption in from the left edge, so it reads as belonging to the switch above it.
    caption->setContentsMargins(24, 0, 0, 0);
    ui::applySecondaryColor(caption);
    layout->addWidget(toggle);
    layout->addWidget(caption);
    rows->addWidget(row);
    return toggle;
}

// One switch of the file types card. `field` points to a bool member of ScanScope, which lets one
// loop and one handler read or write whichever kind a row names, as in scope.*kind.field.
struct KindSwitch {
    const char *title;
    const char *subtitle;
    const char *identifier;
    bool ScanScope::*field;
};

// FileTypesCard::refresh pairs the switch at an index with the row at the same index here, so the
// switches must be created in this order, one per row. Subtitles contain "…" and are decoded as
// UTF-8; titles and identifiers go through QLatin1String and should stay ASCII.
constexpr KindSwitch kKinds[] = {
    {"Photos", "JPEG, HEIC, PNG, RAW, …", "scanScopePhotos", &ScanScope::photos},
    {"Videos", "MOV, MP4, MKV, WebM, …", "scanScopeVideos", &ScanScope::videos},
    {"Audio", "MP3, M4A, WAV, FLAC, …", "scanScopeAudio", &ScanScope::audio},
    {"Documents", "PDF, TXT, DOC, XLSX, Pages, …", "scanScopeDocuments", &ScanScope::documents},
    {"Code", "HTML, JS/TS, Java, JSON, XML, …", "scanScopeCode", &ScanScope::code},
};

// These three arrays run in parallel, and the shared index is also the button id.
// ScanPerformanceCard::refresh gets that index by casting the stored ScanSpeed to int, so the
// enum's values have to be 0, 1 and 2 in this same order, or the wrong segment and text would
// show.
constexpr ScanSpeed kSpeeds[] = {ScanSpeed::efficient, ScanSpeed::balanced, ScanSpeed::fast};
constexpr const char *kSpeedLabels[] = {"Efficient", "Balanced", "Fast"};
constexpr const char *kSpeedDescriptions[] = {"1 worker — cooler, quieter, slower", "A few workers — good default",
                                              "Use more CPU cores — finishes sooner"};

} // namespace

// Counts the processors this process may run on, not those installed: pinned to 2 of 8, it gives
// 2. If the query fails the set cannot be relied on, so the answer falls back to 1.
int activeProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

ExactDuplicatesCard::ExactDuplicatesCard(app::AppState &state, QWidget *parent)
    : SettingsCard(QStringLiteral("Exact duplicates"), {}, parent), m_state(state)
{
    auto *row = new QWidget(this);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_toggle = new QCheckBox(QStringLiteral("Auto-quarantine exact matches"), row);
    ui::setAccessibilityIdentifier(m_toggle, QStringLiteral("autoCleanToggle"));
    auto *caption = new QLabel(QStringLiteral("When a scan finds byte-identical files, keep the best candidate (prefer "
                                              "non-copy names, then oldest) and move the rest to Quarantine. Never "
                                              "deletes permanently on its own."),
                               row);
    caption->setFont(ui::textStyleFont(ui::TextStyle::caption));
    caption->setWordWrap(true);
    caption->setContentsMargins(24, 0, 0, 0);
    ui::applySecondaryColor(caption);
    layout->addWidget(m_toggle);
    layout->addWidget(caption);
    rows()->addWidget(row);
    // Stores the preference only; switching it on moves no files from here.
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) { m_state.setAutoCleanExact(on); });
    connect(&m_state, &app::AppState::autoCleanExactChanged, this, &ExactDuplicatesCard::refresh);
    refresh();
}

void ExactDuplicatesCard::refresh()
{
    // setChecked emits toggled when the state changes, which would send the value just read
    // straight back to AppState. The block ends when the function returns.
    const QSignalBlocker blocker(m_toggle);
    m_toggle->setChecked(m_state.autoCleanExact());
}

// `processorCount` must hold a callable: refresh() calls it before this constructor ends, and an
// empty std::function would throw there.
ScanPerformanceCard::ScanPerformanceCard(app::AppState &state, std::function<int()> processorCount, QWidget *parent)
    : SettingsCard(QStringLiteral("Scan performance"), {}, parent), m_state(state),
      m_processorCount(std::move(processorCount))
{
    auto *explanation = addExplanation(
        QStringLiteral("Faster uses more CPU cores while hashing. Efficient stays cooler on laptops."));
    explanation->setWordWrap(true);
    auto *picker = new QWidget(this);
    ui::setAccessibilityIdentifier(picker, QStringLiteral("scanSpeedPicker"));
    picker->setAccessibleName(QStringLiteral("Speed"));
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    // Checking one segment unchecks the others, so refresh() only has to check the right one.
    m_segments->setExclusive(true);
    for (int index = 0; index < 3; ++index) {
        auto *segment = new QPushButton(QLatin1String(kSpeedLabels[index]), picker);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("scanSpeedPicker-") + core::rawValue(kSpeeds[index]));
        m_segments->addButton(segment, index);
        segments->addWidget(segment);
    }
    segments->addStretch();
    rows()->addWidget(picker);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("scanSpeedCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_caption);
    rows()->addWidget(m_caption);
    // idClicked comes from clicks and not from setChecked, so a redraw never stores a speed.
    // Clicking the segment that is already checked does store the same speed again.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int index) { m_state.setScanSpeed(kSpeeds[index]); });
    connect(&m_state, &app::AppState::scanSpeedChanged, this, &ScanPerformanceCard::refresh);
    refresh();
}

// `speedIndex` must be 0 to 2, as it indexes the tables unchecked, while a processor count below 1
// is raised to 1. For index 1, if hashingWidth answers 4, the text is "A few workers — good
// default · 4 workers"; an answer of 1 drops the "s".
QString ScanPerformanceCard::caption(int speedIndex, int processorCount)
{
    const int workers = core::hashingWidth(kSpeeds[speedIndex], std::max(1, processorCount));
    return QString::fromUtf8(kSpeedDescriptions[speedIndex]) + QStringLiteral(" · ") + QString::number(workers)
        + QStringLiteral(" worker") + (workers == 1 ? QString() : QStringLiteral("s"));
}

void ScanPerformanceCard::refresh()
{
    const int index = int(m_state.scanSpeed());
    // Holds back the group's signals only. Its exclusivity does not work through signals, so the
    // segment checked before is still unchecked.
    const QSignalBlocker blocker(m_segments);
    m_segments->button(index)->setChecked(true);
    m_caption->setText(caption(index, m_processorCount()));
}

FileTypesCard::FileTypesCard(app::AppState &state, QWidget *parent)
    : SettingsCard(QStringLiteral("File types to scan"), QStringLiteral("scanScopeSection"), parent), m_state(state)
{
    addExplanation(QStringLiteral("Choose which kinds of files Vellomar considers for duplicates. Hidden and system "
                                  "files (.DS_Store, ._* , etc.) are always skipped."));
    m_allFiles = makeSwitch(QStringLiteral("All file types"), QStringLiteral("Everything except hidden and system junk."),
                            QStringLiteral("scanScopeAllFiles"), this, rows());
    // Switching on also sets each kind, while switching off clears allFiles alone. Going on and
    // then off therefore leaves Photos to Code all on, and the user narrows the scope from there.
    connect(m_allFiles, &QCheckBox::toggled, this, [this](bool on) {
        ScanScope scope = m_state.scanScope();
        scope.allFiles = on;
        if (on) {
            for (const KindSwitch &kind : kKinds)
                scope.*kind.field = true;
        }
        m_state.setScanScope(scope);
    });
    rows()->addWidget(ui::makeDivider(this));
    for (const KindSwitch &kind : kKinds) {
        QCheckBox *toggle = makeSwitch(QLatin1String(kind.title), QString::fromUtf8(kind.subtitle),
                                       QLatin1String(kind.identifier), this, rows());
        // Starts from the stored scope and changes one kind, so the others keep their values.
        // Picking a single kind also ends "All file types". `field` is copied into the handler
        // because the handler outlives the loop.
        connect(toggle, &QCheckBox::toggled, this, [this, field = kind.field](bool on) {
            ScanScope scope = m_state.scanScope();
            scope.allFiles = false;
            scope.*field = on;
            m_state.setScanScope(scope);
        });
        m_kinds.append(toggle);
    }
    m_emptyWarning = makeWarningLabel(
        QStringLiteral("Turn on at least one category (or All file types) or scans will find nothing."),
        QStringLiteral("scanScopeEmptyWarning"), this);
    rows()->addWidget(m_emptyWarning);
    connect(&m_state, &app::AppState::scanScopeChanged, this, &FileTypesCard::refresh);
    refresh();
}

void FileTypesCard::refresh()
{
    const ScanScope scope = m_state.scanScope();
    {
        // The inner block limits the blocking to this one setChecked.
        const QSignalBlocker blocker(m_allFiles);
        m_allFiles->setChecked(scope.allFiles);
    }
    bool anyKind = false;
    for (qsizetype index = 0; index < m_kinds.size(); ++index) {
        const bool on = scope.*kKinds[index].field;
        anyKind = anyKind || on;
        // Without the block a redraw could undo the scope it draws: with allFiles stored as true,
        // checking Photos here would run its handler, which stores allFiles as false.
        const QSignalBlocker blocker(m_kinds[index]);
        m_kinds[index]->setChecked(on);
        // With "All file types" on, the single kinds show their state but cannot be changed until
        // it is switched off.
        m_kinds[index]->setEnabled(!scope.allFiles);
    }
    // Shown only when allFiles and all the kinds are off; one kind switched on is enough to hide
    // it.
    m_emptyWarning->setVisible(!scope.allFiles && !anyKind);
}

// Passes a spacing of 8 instead of the default 12, so the bullets read as one list. Bullet and
// text are separate labels, which keeps wrapped lines under the text and not under the bullet.
ConfidenceCard::ConfidenceCard(QWidget *parent) : SettingsCard(QStringLiteral("How confidence works"), {}, parent, 8)
{
    for (const char *sentence : {"Exact — same SHA-256 content hash. Auto-clean only if enabled.",
                                 "Review — similar-looking photos (perceptual hash). Always ask.",
                                 "Videos, audio, documents, code — exact hash only.",
                                 "Keep preference — avoid copy / (1) names, then oldest file."}) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *bullet = new QLabel(QStringLiteral("•"), row);
        bullet->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
        bullet->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::appAccent())));
        auto *text = new QLabel(QString::fromUtf8(sentence), row);
        text->setFont(ui::textStyleFont(ui::TextStyle::subheadline));
        text->setWordWrap(true);
        ui::applySecondaryColor(text);
        // Aligned to the top, so the bullet stays beside the first line when a sentence wraps.
        layout->addWidget(bullet, 0, Qt::AlignTop);
        layout->addWidget(text, 1);
        rows()->addWidget(row);
    }
}

LegalCard::LegalCard(QWidget *parent) : SettingsCard(QStringLiteral("Legal"), {}, parent)
{
    auto *explanation = addExplanation(QStringLiteral("Vellomar is provided as-is. You use it at your own risk. The "
                                                      "publisher has no liability for data loss or other damages."));
    explanation->setWordWrap(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (LegalDocument document : {LegalDocument::disclaimer, LegalDocument::eula, LegalDocument::privacy}) {
        auto *button = new QPushButton(title(document), this);
        button->setObjectName(QStringLiteral("legalButton-") + title(document));
        // `document` is captured by value, since the loop variable is gone by the time of a click.
        // Each click makes a new sheet that belongs to the window and is deleted when closed.
        connect(button, &QPushButton::clicked, this, [this, document] {
            auto *sheet = new LegalDocumentSheet(document, window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
        buttons->addWidget(button);
    }
    buttons->addStretch();
    rows()->addLayout(buttons);
}

} // namespace vellomar::settings

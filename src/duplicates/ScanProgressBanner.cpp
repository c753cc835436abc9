#include "duplicates/ScanProgressBanner.h"

#include "state/AppState.h"
#include "ui/Accessibility.h"
#include "ui/RoundedPanel.h"
#include "ui/ScreenStyle.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vellomar::duplicates {
namespace {

// The bar's integer range; fine enough that every hashed file can move it.
constexpr int kBarSteps = 1000;

} // namespace

ScanProgressBanner::ScanProgressBanner(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("scanProgressBanner"));
    auto *outer = new QVBoxLayout(this);
    // It sits at the foot of its screen, so it keeps off the window's edge as well.
    outer->setContentsMargins(20, 12, 20, 12);

    auto *panel = new ui::RoundedPanel(12, this);
    outer->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto *row = new QHBoxLayout;
    m_status = new QLabel(panel);
    m_status->setObjectName(QStringLiteral("scanProgressStatus"));
    m_status->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::Medium));
    // The status takes the row's free width, so a longer status never waits for a relayout.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_status, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    m_cancel->setObjectName(QStringLiteral("scanProgressCancelButton"));
    m_cancel->setFlat(true);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }")
                                .arg(ui::cssColor(ui::color::appAccent())));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_state.cancelScan(); });
    row->addWidget(m_cancel);
    column->addLayout(row);

    m_bar = new QProgressBar(panel);
    m_bar->setObjectName(QStringLiteral("scanProgressBar"));
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                        "QProgressBar::chunk { border-radius: 3px; background: %2; }")
                             .arg(ui::cssColor(ui::color::subtleFill()), ui::cssColor(ui::color::appAccent())));
    column->addWidget(m_bar);

    m_currentPath = new QLabel(panel);
    m_currentPath->setObjectName(QStringLiteral("scanProgressCurrentPath"));
    m_currentPath->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_currentPath->setTextFormat(Qt::PlainText);
    m_currentPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui::applySecondaryColor(m_currentPath);
    column->addWidget(m_currentPath);
    // "Cancel" and the file last seen keep their room when they hide, so the banner is as tall
    // during a scan as after it: it never grows or shrinks under what the user points at. The
    // labels are one line tall whatever they say: an empty label asks for no height at all.
    for (QLabel *line : {m_status, m_currentPath})
        line->setFixedHeight(QFontMetrics(line->font()).height());
    ui::keepRoomWhenHidden(m_cancel);
    ui::keepRoomWhenHidden(m_currentPath);

    connect(&m_state, &AppState::scanProgressChanged, this, &ScanProgressBanner::refresh);
    connect(&m_state, &AppState::isScanningChanged, this, &ScanProgressBanner::refresh);
    refresh();
}

bool ScanProgressBanner::isVisibleFor(bool isScanning, const core::ScanProgress &progress)
{
    using Phase = core::ScanProgress::Phase;
    return isScanning || progress.phase == Phase::finished || progress.phase == Phase::cancelled;
}

double ScanProgressBanner::progressFraction(const core::ScanProgress &progress)
{
    using Phase = core::ScanProgress::Phase;
    switch (progress.phase) {
    case Phase::enumerating: return 0.05;
    case Phase::hashing:
        if (progress.filesToHash <= 0)
            return 0.2;
        return 0.1 + 0.7 * static_cast<double>(progress.filesHashed) / static_cast<double>(progress.filesToHash);
    case Phase::analyzing: return 0.85;
    case Phase::autoCleaning: return 0.95;
    case Phase::finished: return 1.0;
    case Phase::idle:
    case Phase::cancelled:
    case Phase::failed: return 0.0;
    }
    return 0.0;
}

void ScanProgressBanner::refresh()
{
    const core::ScanProgress &progress = m_state.scanProgress();
    const bool scanning = m_state.isScanning();
    setVisible(isVisibleFor(scanning, progress));
    m_status->setText(progress.statusText());
    m_cancel->setVisible(scanning);
    const double fraction = std::clamp(progressFraction(progress), 0.0, 1.0);
    m_bar->setValue(static_cast<int>(std::lround(fraction * kBarSteps)));
    const bool showPath = scanning && !progress.currentPath.isEmpty();
    m_currentPath->setVisible(showPath);
    m_currentPath->setText(showPath ? progress.currentPath : QString());
}

} // namespace vellomar::duplicates

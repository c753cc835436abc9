/*
 * Shows the state of one bulk operation as a title, a bar, a status line and a current name. The
 * constructor lays out empty widgets, and each setProgress() call overwrites all of them from one
 * progress value, so no call depends on an earlier one. The cancel button only emits a signal; it
 * is disabled when a later progress value reports the cancellation.
 */
#include "quarantine/QuarantineBulkProgressStrip.h"

#include "quarantine/QuarantineScreenStyle.h"
#include "ui/Accessibility.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::quarantine {
namespace {

// Idle has no title, so the label goes blank when no operation is under way.
QString titleFor(core::QuarantineBulkProgress::Kind kind)
{
    switch (kind) {
    case core::QuarantineBulkProgress::Kind::idle: return {};
    case core::QuarantineBulkProgress::Kind::restoring: return QStringLiteral("Restoring\u2026");
    case core::QuarantineBulkProgress::Kind::deleting: return QStringLiteral("Deleting\u2026");
    case core::QuarantineBulkProgress::Kind::moving: return QStringLiteral("Moving\u2026");
    }
    return {};
}

} // namespace

QuarantineBulkProgressStrip::QuarantineBulkProgressStrip(QWidget *parent) : QWidget(parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineBulkProgress"));
    fillBackground(this, ui::color::withOpacity(ui::color::appAccent(), 0.08));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("quarantineBulkTitle"));
    m_title->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::DemiBold));
    top->addWidget(m_title);
    top->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ui::setAccessibilityIdentifier(m_cancel, QStringLiteral("quarantineBulkCancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &QuarantineBulkProgressStrip::cancelRequested);
    top->addWidget(m_cancel);
    column->addLayout(top);

    m_bar = new QProgressBar(this);
    // A fixed scale of thousandths keeps the bar independent of the number of files. setProgress()
    // multiplies by the same 1000, so the two must change together.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(6);
    column->addWidget(m_bar);

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("quarantineBulkStatus"));
    m_status->setFont(ui::textStyleFont(ui::TextStyle::caption));
    ui::applySecondaryColor(m_status);
    bottom->addWidget(m_status);
    bottom->addStretch(1);
    m_current = new ui::ElidedLabel(this);
    m_current->setObjectName(QStringLiteral("quarantineBulkCurrentName"));
    m_current->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    m_current->setMaximumWidth(220);
    m_current->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextColor(m_current, ui::color::withOpacity(ui::color::secondary(), 0.7));
    bottom->addWidget(m_current);
    column->addLayout(bottom);
}

// Failures count as done, otherwise a run with a failed file would never fill the bar. With 5
// succeeded and 1 failed out of 8 the result is 0.75. A total below 1 returns early and so avoids
// dividing by zero, and the cast to double keeps the division from dropping the fraction.
double QuarantineBulkProgressStrip::fraction(const core::QuarantineBulkProgress &progress)
{
    if (progress.total < 1)
        return 0;
    return std::min(1.0, double(progress.succeeded + progress.failed) / progress.total);
}

void QuarantineBulkProgressStrip::setBarValue(QProgressBar &bar, int value)
{
    // A progress bar paints the window at once when its value moves; here the change waits
    // for the next frame like any other, instead of drawing every dirty row synchronously.
    bar.setUpdatesEnabled(false);
    bar.setValue(value);
    // Turning updates back on also schedules the repaint, so this line is what makes the new value
    // appear.
    bar.setUpdatesEnabled(true);
}

void QuarantineBulkProgressStrip::setProgress(const core::QuarantineBulkProgress &progress)
{
    m_title->setText(titleFor(progress.kind));
    m_cancel->setEnabled(!progress.wasCancelled);
    // The cast cuts off the rest: 2 of 3 gives 666, and 1000 is reached only when everything is
    // done.
    setBarValue(*m_bar, static_cast<int>(fraction(progress) * 1000));
    m_status->setText(progress.statusText());
    m_current->setFullText(progress.currentName);
    // An empty name hides the label instead of leaving a blank one in the line.
    m_current->setVisible(!progress.currentName.isEmpty());
}

} // namespace vellomar::quarantine

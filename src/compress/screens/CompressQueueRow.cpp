/*
 * Builds one row widget once and refills it in place afterwards. The constructor lays out the
 * parts and hands the first outcome to setOutcome(), which later changes go through as well.
 * setOutcome() compares the new outcome with the one it kept in m_shown and touches just the parts
 * that differ, so calling it again with an unchanged outcome costs little.
 */
#include "compress/screens/CompressQueueRow.h"

#include "ui/ElidedLabel.h"
#include "ui/MediaThumbnail.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellomar::compress::screens {

QColor CompressQueueRow::statusColor(CompressionStatus::Kind kind)
{
    switch (kind) {
    case CompressionStatus::Kind::finished: return ui::color::appAccent();
    case CompressionStatus::Kind::failed: return ui::color::orange();
    // Covers a file still waiting as well as the one being worked on.
    default: return ui::color::secondary();
    }
}

CompressQueueRow::CompressQueueRow(const CompressionOutcome &outcome, QWidget *parent)
    : QWidget(parent),
      m_id(outcome.candidate.id),
      m_thumbnail(new ui::MediaThumbnail(outcome.candidate.path, outcome.candidate.kind, 40, this)),
      m_name(new ui::ElidedLabel(this)),
      m_status(new ui::ElidedLabel(this)),
      m_busy(new QProgressBar(this)),
      m_remove(new QToolButton(this))
{
    setObjectName(QStringLiteral("compressRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(m_thumbnail);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    m_name->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::Medium));
    m_status->setObjectName(QStringLiteral("compressRowStatus"));
    m_status->setFont(ui::textStyleFont(ui::TextStyle::caption));
    lines->addWidget(m_name);
    lines->addWidget(m_status);
    row->addLayout(lines, 1);
    row->addSpacing(8);
    // A small indeterminate indicator while this file is the one being compressed.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(40, 6);
    row->addWidget(m_busy);
    m_remove->setObjectName(QStringLiteral("compressRemoveButton"));
    m_remove->setAutoRaise(true);
    m_remove->setIcon(ui::symbolIcon(QStringLiteral("minus.circle")));
    m_remove->setToolTip(QStringLiteral("Remove from the list"));
    m_remove->setAccessibleName(QStringLiteral("Remove from the list"));
    row->addWidget(m_remove);
    // m_id is read at the click, not when connecting, so a row that was given another file reports
    // the file it shows now.
    connect(m_remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_id); });
    // m_shown is still empty here, so this first call fills in every part.
    setOutcome(outcome, false);
}

void CompressQueueRow::setOutcome(const CompressionOutcome &outcome, bool running)
{
    // Comes before the early return, because a run can start or end while this row's outcome stays
    // the same.
    m_remove->setEnabled(!running);
    if (m_shown == outcome)
        return;
    m_id = outcome.candidate.id;
    // A progress or status change keeps the path, so the thumbnail is not set again for it.
    if (!m_shown || m_shown->candidate.path != outcome.candidate.path) {
        const QString name = outcome.candidate.fileName();
        setAccessibleName(name);
        m_name->setFullText(name);
        m_thumbnail->setFile(outcome.candidate.path, outcome.candidate.kind);
    }
    m_status->setFullText(outcome.statusText());
    // A style sheet restyles the label: set only when the colour changes.
    if (!m_shown || m_shown->status.kind != outcome.status.kind)
        m_status->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(statusColor(outcome.status.kind))));
    m_busy->setVisible(outcome.status.kind == CompressionStatus::Kind::working);
    // Stored last: the comparisons above need the previous outcome.
    m_shown = outcome;
}

} // namespace vellomar::compress::screens

/*
 * Builds a display-only row of key caps with captions from a fixed table. It takes no input: the
 * keys act through CompareKeyCatcher, so a binding changed in compareKeyFor has to be changed in
 * the table by hand too.
 */
#include "duplicates/CompareKeyLegend.h"

#include "ui/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <array>
#include <utility>

namespace vellomar::duplicates {

QWidget *makeCompareKeyLegend(QWidget *parent)
{
    static const std::array<std::pair<const char *, const char *>, 7> entries = {{
        {"1", "Keep A"},
        {"2", "Keep B"},
        {"S", "Skip"},
        {"←→", "Candidate"},
        {"Alt+←→", "Group"},
        {"Z", "Zoom"},
        {"Q", "Quarantine rest"},
    }};
    auto *legend = new QWidget(parent);
    legend->setObjectName(QStringLiteral("compareKeyboardLegend"));
    auto *row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    const QColor accent = ui::color::appAccent();
    // The system fixed font comes with its own size, so caption2's size is copied over to match
    // the captions beside the caps.
    QFont capFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    capFont.setPointSizeF(ui::textStyleFont(ui::TextStyle::caption2).pointSizeF());
    capFont.setWeight(QFont::DemiBold);
    for (const auto &[key, label] : entries) {
        auto *entry = new QHBoxLayout;
        entry->setSpacing(5);
        // The arrows are not ASCII, so the table's bytes are decoded as UTF-8.
        auto *cap = new QLabel(QString::fromUtf8(key), legend);
        cap->setFont(capFont);
        cap->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 5px;")
                               .arg(ui::cssColor(accent), ui::cssColor(ui::color::withOpacity(accent, 0.12))));
        entry->addWidget(cap);
        auto *text = new QLabel(QString::fromUtf8(label), legend);
        text->setFont(ui::textStyleFont(ui::TextStyle::caption2));
        ui::applySecondaryColor(text);
        entry->addWidget(text);
        row->addLayout(entry);
    }
    // Takes up the spare width, which keeps the entries packed at the leading edge.
    row->addStretch(1);
    return legend;
}

} // namespace vellomar::duplicates

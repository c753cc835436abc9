#pragma once

#include "filerules/FileRuleModel.h"

#include <QString>
#include <QUuid>

namespace vellomar::filerules::screens {

// One condition as the rule editor edits it: a flat record with a field for every kind of
// value, so a row can switch its kind and keep what was typed for the others.
struct ConditionDraft {
    QUuid id = QUuid::createUuid();
    FileRuleConditionKind kind = FileRuleConditionKind::nameContains;
    QString text;
    int64_t days = 30;
    QString bytes = QStringLiteral("1048576");
    core::MediaKind mediaKind = core::MediaKind::document;

    [[nodiscard]] static ConditionDraft fromCondition(const FileRuleCondition &condition);
    // Every draft gives a condition; empty or unreadable values take their fallbacks.
    [[nodiscard]] FileRuleCondition makeCondition() const;
};

// "a, , b ,c," → a, b, c: pieces split at commas, trimmed, empty ones dropped.
[[nodiscard]] QStringList tagsFromText(const QString &text);

} // namespace vellomar::filerules::screens

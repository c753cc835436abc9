#pragma once

#include "filerules/FileRuleModel.h"

#include <QList>
#include <QtGlobal>

#include <utility>

namespace vellomar::filerules {

// A preview plan made on the rules' worker, ready for the main thread to show.
struct PlannedPreview {
    quint64 generation = 0;
    QList<FileRulePlanItem> plan;
    // Whether the plan differs from the preview shown when it was asked for.
    bool changed = true;
};

// What the main thread hands the worker with a preview plan: its generation and the preview
// shown as it was queued. The worker compares its plan with that one, since comparing 20,000
// items takes the window's thread too long. The comparison still holds when the plan comes
// back with the latest generation: every other change to the preview takes a newer one.
struct PreviewRequest {
    quint64 generation = 0;
    QList<FileRulePlanItem> shown;

    // On the worker, once planned. An unchanged plan keeps the shown list, shared.
    [[nodiscard]] PlannedPreview planned(QList<FileRulePlanItem> plan) const
    {
        if (plan == shown)
            return {generation, shown, false};
        return {generation, std::move(plan), true};
    }
};

} // namespace vellomar::filerules

#pragma once

#include "utilities/UtilityModels.h"

#include <QString>

#include <optional>

// Which pane the results area shows and which buttons the action bar holds, decided from
// what the session publishes. Pure functions.
namespace vellomar::utilities {

enum class ResultsPane { stability, message, runningApps, diskHogs, storage, items };

struct ResultsRoute {
    ResultsPane pane = ResultsPane::message;
    QString message; // only for ResultsPane::message
    friend bool operator==(const ResultsRoute &, const ResultsRoute &) = default;
};

[[nodiscard]] ResultsRoute routeResults(UtilityKind selected, const std::optional<UtilityReport> &report, bool isBusy);

struct ActionBar {
    bool showsAllowAccess = false;
    QString allowAccessTitle;
    bool scanIsProminent = true;
    QString scanTitle;
    bool showsClean = false;
    QString cleanTitle;
    bool cleanEnabled = false;
    bool showsCancel = false;
    bool actionsEnabled = true; // allow access and scan
    friend bool operator==(const ActionBar &, const ActionBar &) = default;
};

[[nodiscard]] ActionBar actionBar(UtilityKind selected, const std::optional<UtilityReport> &report, bool isBusy,
                                  bool canClean, const QString &scanTitle);

// The text of an items list whose report has no items.
[[nodiscard]] QString itemsEmptyText(const UtilityReport &report);

} // namespace vellomar::utilities

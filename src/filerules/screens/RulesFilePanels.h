#pragma once

#include <QString>

#include <optional>

namespace vellomar::filerules::screens {

// The open and save panels of the rules import and export and of the sample tester. Tests install their own; with
// none installed the screen uses Qt's dialogs, except in automated runs, where every panel
// is cancelled so nothing waits for a person.
class RulesFilePanelPresenter {
public:
    virtual ~RulesFilePanelPresenter() = default;
    // One existing file, JSON only; none when cancelled.
    [[nodiscard]] virtual std::optional<QString> chooseImportFile() = 0;
    // Where to write the export (proposed "vellomar-rules.json"); none when cancelled.
    [[nodiscard]] virtual std::optional<QString> chooseExportFile() = 0;
    // One existing file of any type for the sample tester; none when cancelled.
    [[nodiscard]] virtual std::optional<QString> chooseSampleFile() = 0;
};

void setRulesFilePanelPresenter(RulesFilePanelPresenter *presenter);
[[nodiscard]] RulesFilePanelPresenter &rulesFilePanelPresenter();

} // namespace vellomar::filerules::screens

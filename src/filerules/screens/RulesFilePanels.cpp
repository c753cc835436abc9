/*
 * Asks the user which file to import, export or test, and lets another presenter answer in place
 * of the dialogs. The presenter is looked up anew on every rulesFilePanelPresenter() call, so one
 * installed later takes over from the next call on. The built-in presenter runs a modal Qt dialog
 * for each question and passes its outcome through accepted(), which turns a cancel into an empty
 * optional.
 */
#include "filerules/screens/RulesFilePanels.h"

#include "platform/AutomationPolicy.h"

#include <QFileDialog>

namespace vellomar::filerules::screens {
namespace {

const QString jsonFilter = QStringLiteral("JSON (*.json)");

// exec() blocks in a nested event loop until the dialog closes. The empty check comes before
// first(), which needs at least one entry.
std::optional<QString> accepted(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

class DialogPresenter final : public RulesFilePanelPresenter {
public:
    std::optional<QString> chooseImportFile() override
    {
        if (platform::isAutomatedRun())
            return std::nullopt;
        QFileDialog dialog(nullptr, QStringLiteral("Choose a Vellomar rules JSON file."));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(jsonFilter);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
        return accepted(dialog);
    }
    std::optional<QString> chooseSampleFile() override
    {
        if (platform::isAutomatedRun())
            return std::nullopt;
        QFileDialog dialog(nullptr, QStringLiteral("Choose a sample file to test against your rules."));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Try"));
        return accepted(dialog);
    }
    std::optional<QString> chooseExportFile() override
    {
        if (platform::isAutomatedRun())
            return std::nullopt;
        QFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(jsonFilter);
        // Qt adds this when the typed name has no suffix, so "my-rules" comes back as
        // "my-rules.json".
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.selectFile(QStringLiteral("vellomar-rules.json"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
        return accepted(dialog);
    }
};

// Not owned: nothing here deletes it, so whoever installs a presenter keeps it alive until it is
// replaced. Null selects the built-in dialogs.
RulesFilePanelPresenter *installed = nullptr;

} // namespace

void setRulesFilePanelPresenter(RulesFilePanelPresenter *presenter) { installed = presenter; }

RulesFilePanelPresenter &rulesFilePanelPresenter()
{
    // Built on the first call and kept until the program ends, so the returned reference doesn't
    // dangle.
    static DialogPresenter dialogs;
    return installed ? *installed : dialogs;
}

} // namespace vellomar::filerules::screens

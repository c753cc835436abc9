#include "filerules/screens/RulesFilePanels.h"

#include "platform/AutomationPolicy.h"

#include <QFileDialog>

namespace vellomar::filerules::screens {
namespace {

const QString jsonFilter = QStringLiteral("JSON (*.json)");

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
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
    std::optional<QString> chooseExportFile() override
    {
        if (platform::isAutomatedRun())
            return std::nullopt;
        QFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(jsonFilter);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.selectFile(QStringLiteral("vellomar-rules.json"));
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

RulesFilePanelPresenter *installed = nullptr;

} // namespace

void setRulesFilePanelPresenter(RulesFilePanelPresenter *presenter) { installed = presenter; }

RulesFilePanelPresenter &rulesFilePanelPresenter()
{
    static DialogPresenter dialogs;
    return installed ? *installed : dialogs;
}

} // namespace vellomar::filerules::screens

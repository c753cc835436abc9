/*
 * Builds the card around a policy picker that starts from the engine's current policy and is then
 * bound to the engine, so the card keeps no copy of the choice.
 */
#include "settings/CompressionSettingsCard.h"

#include "compress/CompressionController.h"
#include "ui/CompressionPolicyPicker.h"

#include <QVBoxLayout>

namespace vellomar::settings {

CompressionSettingsCard::CompressionSettingsCard(compress::CompressionController &engine, QWidget *parent)
    : SettingsCard(QStringLiteral("Compressing files"), QStringLiteral("compressionSettingsSection"), parent)
{
    addExplanation(QStringLiteral("What Compress does with an original once a smaller version has been written. You "
                                  "can change this on the Compress screen too."));
    // The card is the picker's parent and deletes it.
    auto *picker = new ui::CompressionPolicyPicker(engine.settings().originalPolicy, this);
    ui::bindPolicyPicker(picker, engine);
    rows()->addWidget(picker);
}

} // namespace vellomar::settings

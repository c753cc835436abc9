#pragma once

#include "ui/SectionHelpTopic.h"
#include "utilities/UtilityModels.h"

#include <QList>
#include <QString>

// How each Maintain tool is named and drawn on the Utilities screen.
namespace vellomar::utilities {

[[nodiscard]] QString toolTitle(UtilityKind kind);
[[nodiscard]] QString toolSubtitle(UtilityKind kind);
[[nodiscard]] QString toolSymbol(UtilityKind kind);
// The identifier of the tool's card ("utilityJunkCard", …).
[[nodiscard]] QString toolCardIdentifier(UtilityKind kind);
// The topics of "How Utilities work".
[[nodiscard]] QList<ui::SectionHelpTopic> utilitiesHelpTopics();

} // namespace vellomar::utilities

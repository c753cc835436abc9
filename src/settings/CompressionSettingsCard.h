#pragma once

#include "settings/SettingsCard.h"

namespace vellomar::compress {
class CompressionController;
}

namespace vellomar::settings {

// "Compressing files": what Compress does with an original, through the same picker as the
// Compress screen, bound to the same stored setting.
class CompressionSettingsCard final : public SettingsCard {
    Q_OBJECT

public:
    explicit CompressionSettingsCard(compress::CompressionController &engine, QWidget *parent = nullptr);
};

} // namespace vellomar::settings

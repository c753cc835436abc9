#pragma once

#include "filerules/FileRuleModel.h"

#include <functional>

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

// Every trust switch of the File screen: the current settings with one change, published,
// stored and followed by a fresh Trash timer (the controller's setTrust does the last two).
void updateTrust(FileRulesController &rules, const std::function<void(FileRulesTrustSettings &)> &change);

} // namespace vellomar::filerules::screens

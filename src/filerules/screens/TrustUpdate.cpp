/*
 * Changes trust settings by editing a copy of the whole struct and handing it back in one call, so
 * fields the callback leaves alone keep their values.
 */
#include "filerules/screens/TrustUpdate.h"

#include "filerules/FileRulesController.h"

namespace vellomar::filerules::screens {

void updateTrust(FileRulesController &rules, const std::function<void(FileRulesTrustSettings &)> &change)
{
    FileRulesTrustSettings trust = rules.trust();
    change(trust);
    rules.setTrust(trust);
}

} // namespace vellomar::filerules::screens

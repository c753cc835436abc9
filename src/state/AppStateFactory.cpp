#include "state/AppStateFactory.h"

#include "state/AppState.h"
#include "core/quarantine/QuarantineStore.h"

namespace vellomar::app {

std::unique_ptr<AppState> makeAppState()
{
    // The store comes first: the state takes it over and reads its manifest at start-up.
    return std::make_unique<AppState>(std::make_unique<core::QuarantineStore>());
}

} // namespace vellomar::app

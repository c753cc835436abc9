/*
 * Makes the state without a QObject parent, so the returned pointer alone owns it.
 */
#include "app/AppStateFactory.h"

#include "app/AppState.h"

namespace vellomar::app {

std::unique_ptr<AppState> makeAppState()
{
    return std::make_unique<AppState>();
}

} // namespace vellomar::app

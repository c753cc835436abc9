#include "app/AppWorkers.h"

namespace vellomar::app {

AppWorkers::AppWorkers()
{
    m_lookups.setObjectName(QStringLiteral("appLookups"));
    // One at a time: a screen asks again only for its newest record, and skips the rest.
    m_lookups.setMaxThreadCount(1);
}

AppWorkers::~AppWorkers()
{
    // Queued look-ups would answer nobody; the one running holds only copies, so it is
    // waited for rather than cut short.
    m_lookups.clear();
    m_lookups.waitForDone();
}

} // namespace vellomar::app

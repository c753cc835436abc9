/*
 * Lifts the soft limit to the hard one, which needs no privilege; nothing happens when they
 * already match.
 */
#include "platform/DescriptorLimit.h"

#include <sys/resource.h>

namespace vellomar::platform {

void raiseDescriptorLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace vellomar::platform

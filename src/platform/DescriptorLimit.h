#pragma once

namespace vellomar::platform {

// Raises the process's soft limit of open descriptors to its hard limit, so a scan can hold
// open the folders of a deep tree as other duplicate finders do. A failure leaves the limit
// as it was (the scan then lists deep folders by path).
void raiseDescriptorLimit();

} // namespace vellomar::platform

#pragma once

namespace vellomar::notifications {
class NotificationPermissionMonitor;
}
namespace vellomar::settings {
class UpdateCoordinator;
}

namespace vellomar::app {

class AppWorkers;

// The application-wide objects that screens read besides AppState, made once by VellomarApp
// and handed down to the window and the section screens. Any may be null (tests).
struct AppServices {
    settings::UpdateCoordinator *updates = nullptr;
    notifications::NotificationPermissionMonitor *notificationMonitor = nullptr;
    AppWorkers *workers = nullptr;
};

} // namespace vellomar::app

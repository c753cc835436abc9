#pragma once

#include <QDateTime>
#include <QString>

namespace vellomar::platform {

// A moment as the screens show it: the abbreviated month and a shortened time (no seconds)
// in the user's locale and time zone, such as "Dec 16, 2026, 13:05".
[[nodiscard]] QString abbreviatedDateTimeText(const QDateTime &date);

} // namespace vellomar::platform

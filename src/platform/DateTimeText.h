#pragma once

#include <QDateTime>
#include <QString>

namespace vellomar::platform {

// A moment as the screens show it: the locale's medium date and short time (no seconds) in
// the user's time zone, such as "Dec 16, 2026, 1:05 PM" in English or "16.12.2026, 13:05" in
// German. The locale is QLocale()'s.
[[nodiscard]] QString abbreviatedDateTimeText(const QDateTime &date);

} // namespace vellomar::platform

#pragma once

#include "platform/Error.h"

#include <QSettings>

#include <functional>
#include <memory>

class QObject;

namespace vellomar::settings {

// The record that the user accepted the legal documents: "acceptedLegalVersion" (the
// version accepted) and "acceptedLegalAt" (seconds since 1970, written, never read) in the
// application's preferences store. Every call opens the store anew; a write's status says why
// it could not be stored.

inline constexpr int kCurrentLegalVersion = 4;

// The application's preferences store (the run's suite under VELLOMAR_TEST_SUITE).
[[nodiscard]] std::unique_ptr<QSettings> legalDefaults();

// Stores the current version, then the current time: before the window shows, or off its
// thread.
[[nodiscard]] platform::Status recordLegalAcceptance();
// The same for the window's thread: written on the preferences' worker, and
// hasAcceptedCurrentLegal() says so at once. `failed` hears why it could not be stored, once,
// on `context`'s thread.
void recordLegalAcceptanceSoon(QObject *context, std::function<void(const platform::Error &)> failed);

// Removes "acceptedLegalVersion", then "acceptedLegalAt": before the window shows, or off its
// thread.
[[nodiscard]] platform::Status clearLegalAcceptance();

// True when the stored version is a number of at least the current version; absent or
// not a number reads as 0.
[[nodiscard]] bool hasAcceptedCurrentLegal();

} // namespace vellomar::settings

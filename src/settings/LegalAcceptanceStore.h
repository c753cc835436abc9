#pragma once

#include "platform/Error.h"

#include <QSettings>

#include <memory>

namespace vellomar::settings {

// The record that the user accepted the legal documents: "acceptedLegalVersion" (the
// version accepted) and "acceptedLegalAt" (seconds since 1970, written, never read) in the
// application's preferences store. Every call opens the store anew; a write's status says why
// it could not be stored. Main thread.

inline constexpr int kCurrentLegalVersion = 4;

// The application's preferences store (the run's suite under VELLOMAR_TEST_SUITE).
[[nodiscard]] std::unique_ptr<QSettings> legalDefaults();

// Stores the current version, then the current time.
[[nodiscard]] platform::Status recordLegalAcceptance();

// Removes "acceptedLegalVersion", then "acceptedLegalAt".
[[nodiscard]] platform::Status clearLegalAcceptance();

// True when the stored version is a number of at least the current version; absent or
// not a number reads as 0.
[[nodiscard]] bool hasAcceptedCurrentLegal();

} // namespace vellomar::settings

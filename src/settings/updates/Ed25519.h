#pragma once

#include <QByteArray>

namespace vellomar::settings {

// Whether `signature` (64 bytes) is a valid Ed25519 signature of `message` by `publicKey`
// (32 raw bytes). Anything malformed is simply not valid.
[[nodiscard]] bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

} // namespace vellomar::settings

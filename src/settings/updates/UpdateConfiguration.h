#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vellomar::settings {

// Where updates come from, set when the application is built: the feed (an https address
// ending in "/apps/vellomar/appcast.xml"), the download page shown while updates are not
// configured, and the base64 Ed25519 public key every feed and download must be signed with.
struct UpdateConfiguration {
    QUrl feedUrl;
    QUrl downloadPage;
    QString publicKeyBase64;

    // The values compiled into this build.
    [[nodiscard]] static UpdateConfiguration built();

    // The key as 32 raw bytes; empty when the text is not base64 of exactly 32 bytes (the
    // placeholder "REPLACE_WITH_FEED_PUBLIC_KEY" among them).
    [[nodiscard]] QByteArray publicKey() const;
    // A feed over https and a usable key: only then is anything ever fetched.
    [[nodiscard]] bool isConfigured() const;
};

inline constexpr auto kPlaceholderPublicKey = "REPLACE_WITH_FEED_PUBLIC_KEY";

} // namespace vellomar::settings

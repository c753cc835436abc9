#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace vellomar::settings {

// One build offered by the update feed: an RSS item whose <enclosure> carries the download's
// https address, its length in bytes, the build number ("version"), the marketing version
// ("shortVersion") and the base64 Ed25519 signature of the download's bytes ("edSignature").
struct AppcastItem {
    QString shortVersion;
    qint64 build = 0;
    QUrl url;
    qint64 length = 0;
    QByteArray signature;
};

// The items of a feed whose signature was already checked. An item with a missing or
// malformed field, or a download address that is not https, is an error for the whole feed:
// a signed feed that says something unexpected is not half-trusted.
[[nodiscard]] platform::Result<QList<AppcastItem>> parseAppcast(const QByteArray &xml);

// The item with the highest build number above `currentBuild`, if any.
[[nodiscard]] std::optional<AppcastItem> newestBuildAbove(const QList<AppcastItem> &items, qint64 currentBuild);

} // namespace vellomar::settings

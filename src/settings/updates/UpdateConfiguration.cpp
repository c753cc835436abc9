/*
 * Supplies the update settings fixed at compile time and decides whether they can be used;
 * isConfigured() decodes the key again through publicKey() on every call.
 */
#include "settings/updates/UpdateConfiguration.h"

namespace vellomar::settings {

UpdateConfiguration UpdateConfiguration::built()
{
    return {QUrl(QStringLiteral(VELLOMAR_UPDATE_FEED_URL)), QUrl(QStringLiteral(VELLOMAR_UPDATE_DOWNLOAD_PAGE)),
            QStringLiteral(VELLOMAR_UPDATE_PUBLIC_KEY)};
}

QByteArray UpdateConfiguration::publicKey() const
{
    // Without this flag Qt skips invalid characters and decodes the rest, so damaged text could
    // still yield bytes.
    const auto decoded = QByteArray::fromBase64Encoding(publicKeyBase64.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return {};
    return decoded.decoded;
}

bool UpdateConfiguration::isConfigured() const
{
    return feedUrl.isValid() && feedUrl.scheme() == QLatin1String("https") && !feedUrl.host().isEmpty()
        && !publicKey().isEmpty();
}

} // namespace vellomar::settings

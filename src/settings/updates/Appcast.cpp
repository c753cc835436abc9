/*
 * Reads an update feed from XML into a list of downloads and picks the newest one above a given
 * build. Parsing is all or nothing: one malformed enclosure or an XML error gives an error instead
 * of a partial list.
 */
#include "settings/updates/Appcast.h"

#include <QXmlStreamReader>

namespace vellomar::settings {
namespace {

platform::Error feedError(const QString &detail)
{
    return {0, QStringLiteral("The update feed could not be read: %1").arg(detail)};
}

} // namespace

platform::Result<QList<AppcastItem>> parseAppcast(const QByteArray &xml)
{
    QList<AppcastItem> items;
    QXmlStreamReader reader(xml);
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("item"))
            inItem = true;
        else if (reader.isEndElement() && reader.name() == QLatin1String("item"))
            inItem = false;
        // Enclosures outside an item are skipped; each one inside an item becomes its own entry.
        if (!inItem || !reader.isStartElement() || reader.name() != QLatin1String("enclosure"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        AppcastItem item;
        bool buildOk = false;
        bool lengthOk = false;
        item.build = attributes.value(QLatin1String("version")).toLongLong(&buildOk);
        item.length = attributes.value(QLatin1String("length")).toLongLong(&lengthOk);
        item.shortVersion = attributes.value(QLatin1String("shortVersion")).toString();
        item.url = QUrl(attributes.value(QLatin1String("url")).toString(), QUrl::StrictMode);
        const auto signature = QByteArray::fromBase64Encoding(
            attributes.value(QLatin1String("edSignature")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // A missing or non-numeric attribute leaves its flag false, so it is told apart from a
        // real 0.
        if (!buildOk || !lengthOk || item.length <= 0 || item.shortVersion.isEmpty())
            return feedError(QStringLiteral("an item lacks its version or length."));
        if (!item.url.isValid() || item.url.scheme() != QLatin1String("https") || item.url.host().isEmpty())
            return feedError(QStringLiteral("a download address is not a secure (https) address."));
        // Invalid Base64 stops the decoding and makes the result false; otherwise exactly 64 bytes
        // are required.
        if (!signature || signature.decoded.size() != 64)
            return feedError(QStringLiteral("a download has no valid signature."));
        item.signature = signature.decoded;
        items.append(item);
    }
    // Checked after the loop, since atEnd also becomes true on an error such as a truncated
    // document.
    if (reader.hasError())
        return feedError(reader.errorString());
    return items;
}

std::optional<AppcastItem> newestBuildAbove(const QList<AppcastItem> &items, qint64 currentBuild)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        // With current build 12 and items 11, 14 and 13 the result is 14. Equal builds keep the
        // first, and no higher build gives an empty result.
        if (item.build > currentBuild && (!newest || item.build > newest->build))
            newest = item;
    }
    return newest;
}

} // namespace vellomar::settings

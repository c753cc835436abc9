/*
 * Maps each legal document to its names and delivers its text. A look-up registers the built-in
 * resources, takes the current root, tries two paths under it and decodes the first file it finds;
 * whatever goes wrong ends in the short built-in text, so callers need no error path. The root
 * override is the only changeable state and sits behind a mutex, since texts may be asked for from
 * any thread.
 */
#include "settings/LegalDocument.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QStringDecoder>

// Resources of a static library are only linked when something names them.
static void initialiseLegalResources()
{
    // A static local is initialised once even when several threads arrive together. The function
    // stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(legal);
        return true;
    }();
    Q_UNUSED(done);
}

namespace vellomar::settings {
namespace {

QMutex s_rootMutex;
QString s_resourceRootOverride;

QString resourceRoot()
{
    // Held while the string is copied out, so the setter cannot change it halfway; the file is
    // read later without the lock.
    QMutexLocker lock(&s_rootMutex);
    return s_resourceRootOverride.isEmpty() ? QStringLiteral(":") : s_resourceRootOverride;
}

std::optional<QString> readStrictUtf8(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading broke off, so only the file's error state
    // reveals a partial text.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A document with a bad byte falls back whole; a half-decoded licence is worse than
    // the short built-in one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode does its work only on conversion to QString, so the result needs this explicit type;
    // with `auto`, hasError below would be asked before anything was decoded. Stateless makes a
    // sequence cut off at the end an error too.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

QString rawValue(LegalDocument document)
{
    switch (document) {
    case LegalDocument::disclaimer: return QStringLiteral("disclaimer");
    case LegalDocument::eula: return QStringLiteral("eula");
    case LegalDocument::privacy: return QStringLiteral("privacy");
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return QStringLiteral("disclaimer");
}

// Inverts rawValue by trying each document, so the two cannot drift apart. The match is exact:
// "eula" is found, "EULA" is not.
std::optional<LegalDocument> legalDocumentFromRawValue(const QString &text)
{
    for (LegalDocument document : kAllLegalDocuments)
        if (rawValue(document) == text)
            return document;
    return std::nullopt;
}

QString title(LegalDocument document)
{
    switch (document) {
    case LegalDocument::disclaimer: return QStringLiteral("Disclaimer");
    case LegalDocument::eula: return QStringLiteral("EULA");
    case LegalDocument::privacy: return QStringLiteral("Privacy Policy");
    }
    return {};
}

QString resourceName(LegalDocument document)
{
    switch (document) {
    case LegalDocument::disclaimer: return QStringLiteral("DISCLAIMER");
    case LegalDocument::eula: return QStringLiteral("EULA");
    case LegalDocument::privacy: return QStringLiteral("PRIVACY");
    }
    return {};
}

QString fallbackText(LegalDocument document)
{
    switch (document) {
    case LegalDocument::disclaimer:
        return QStringLiteral(
            "Vellomar can move or remove files you select. Always back up first. You use Vellomar at your own "
            "risk. The publisher has no liability for data loss or other damages to the fullest extent permitted "
            "by law (US $0 where permitted). By using Vellomar you agree to the EULA.");
    case LegalDocument::eula:
        return QStringLiteral(
            "Vellomar is licensed, not sold, and provided AS IS without warranty. You are responsible for your "
            "files and backups. The publisher has no liability (US $0 where permitted) as described in the full "
            "EULA.");
    case LegalDocument::privacy:
        return QStringLiteral(
            "Vellomar processes selected files locally on your computer for duplicate detection. Core features "
            "do not upload your media to our servers.");
    }
    return {};
}

QString text(LegalDocument document)
{
    initialiseLegalResources();
    const QString root = resourceRoot();
    const QString fileName = resourceName(document) + QStringLiteral(".md");
    // With the built-in root ":" the EULA is looked for at ":/EULA.md", then at ":/Legal/EULA.md".
    const QStringList candidates = {root + QLatin1Char('/') + fileName, root + QStringLiteral("/Legal/") + fileName};
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        // The first file found decides: an unreadable top-level file does not fall
        // through to the "Legal" copy.
        return readStrictUtf8(path).value_or(fallbackText(document));
    }
    return fallbackText(document);
}

void setLegalResourceRootForTesting(const QString &root)
{
    QMutexLocker lock(&s_rootMutex);
    // Takes effect with the next call of text, which fetches the root each time.
    s_resourceRootOverride = root;
}

} // namespace vellomar::settings

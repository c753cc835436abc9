/*
 * Splits off extensions and shortens names to a byte limit by cutting the end of the base.
 */
#include "platform/FileNames.h"

namespace vellomar::platform {

std::pair<QString, QString> splitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" gives "archive.tar" and "gz"; without a dot the index is -1 and the whole
    // name is the base.
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

QString fittedName(const QString &base, const QString &tail, qsizetype limit)
{
    const qsizetype tailBytes = tail.toUtf8().size();
    if (tailBytes >= limit) // an absurd extension: shorten the whole name instead
        return fittedName(base + tail, QString(), limit);
    QString shortened = base;
    while (!shortened.isEmpty() && shortened.toUtf8().size() + tailBytes > limit) {
        shortened.chop(1);
        // The chop may have taken the low half of a pair; the high half left alone goes too.
        if (!shortened.isEmpty() && shortened.back().isHighSurrogate())
            shortened.chop(1);
    }
    return shortened + tail;
}

QString restoredName(const QString &fileName, qint64 n)
{
    const auto [base, extension] = splitExtension(fileName);
    // For n = 1 and "txt" the tail takes 15 bytes, leaving 240 of 255 for the base.
    const QString tail = QStringLiteral("-restored-") + QString::number(n)
        + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
    return fittedName(base, tail);
}

} // namespace vellomar::platform

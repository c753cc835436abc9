/*
 * Builds the hidden names of staged files and reads names back, accepting only the exact form it
 * builds. Building and parsing share one prefix and one tag length, so the two can't drift apart.
 * Both parsers return nullopt for a foreign name, while an empty string means a valid name without
 * an extension, so callers must keep the two apart.
 */
#include "compress/StagingName.h"

#include <QRegularExpression>
#include <QUuid>

namespace vellomar::compress {
namespace {

constexpr qsizetype kTagLength = 8;

// Upper-case digits are refused, since the Id128 text that tags are cut from is lower-case.
bool isTag(QStringView text)
{
    if (text.size() != kTagLength)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString prefixFor(const QString &originalBase)
{
    return QStringLiteral(".%1.compressed-").arg(originalBase);
}

} // namespace

QString stagingName(const QString &originalBase, const QString &tag, const QString &extension)
{
    const QString name = prefixFor(originalBase) + tag;
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

QString newStagingTag()
{
    // Id128 gives 32 hexadecimal digits without braces or dashes, so the first eight pass isTag.
    return QUuid::createUuid().toString(QUuid::Id128).left(kTagLength);
}

std::optional<QString> stagedExtension(const QString &name, const QString &originalBase)
{
    const QString prefix = prefixFor(originalBase);
    if (originalBase.isEmpty() || !name.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = QStringView(name).mid(prefix.size());
    const QStringView tag = rest.left(kTagLength);
    const QStringView after = rest.mid(kTagLength);
    if (!isTag(tag) || (!after.isEmpty() && !after.startsWith(QLatin1Char('.'))))
        return std::nullopt;
    // The new file's extension comes after the last dot of its name, so it holds no dot.
    const QString extension = after.mid(1).toString();
    // For the base "clip", ".clip.compressed-0a1b2c3d.mp4" gives "mp4"; a bare trailing dot is
    // refused.
    if ((!after.isEmpty() && extension.isEmpty()) || extension.contains(QLatin1Char('.'))
        || extension.contains(QLatin1Char('/')))
        return std::nullopt;
    // Made again from its parts, so the form has one definition.
    if (stagingName(originalBase, tag.toString(), extension) != name)
        return std::nullopt;
    return extension;
}

std::optional<QString> placedExtension(const QString &name, const QString &originalBase)
{
    if (originalBase.isEmpty())
        return std::nullopt;
    // Escaping makes a dot in the base match only itself: for "a.b", "a.b-still-2.mov" gives
    // "mov".
    const QRegularExpression form(QStringLiteral("^%1(?:-compressed|-still)?(?:-[0-9]+)?(?:\\.([^./]+))?$")
                                      .arg(QRegularExpression::escape(originalBase)));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

} // namespace vellomar::compress

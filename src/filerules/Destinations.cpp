/*
 * Works out the path where a rule's action would put a file, reading the disk at most and changing
 * nothing. An action and a candidate first give a wished-for target together with the folder it
 * has to stay in; that path is then numbered until it is free, and the result is checked against
 * the folder. Planning and sampling share this route and differ only in the test for "free". The
 * caller's PathReservations carries the paths already promised and two caches from one file to the
 * next, so a caller inserts each result before asking for the next one.
 */
#include "filerules/Destinations.h"

#include "filerules/NameGlob.h"
#include "platform/FileListing.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QStringList>

#include <functional>

namespace vellomar::filerules {
namespace {

const QString kUntitled = QStringLiteral("untitled");
// Stands for {name} while the form of a rename pattern is worked out; a private-use character
// that no token value produces.
const QChar kNameMark(0xE000);

// Local time decides the folder and the name: a file modified at 01:00 UTC on 1 January 2024
// counts as December 2023 in a zone west of UTC.
QDateTime fileDate(const FileCandidate &candidate, const QDateTime &now)
{
    const QDateTime date = candidate.modifiedAt ? *candidate.modifiedAt : candidate.createdAt ? *candidate.createdAt : now;
    return date.toLocalTime();
}

QString twoDigits(int value)
{
    return QString::asprintf("%02d", value);
}

QString nameWithoutExtension(const QString &fileName)
{
    // A dot at index 0 does not start an extension, so ".profile" stays whole, while "a.tar.gz"
    // loses only ".gz".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

QString replaceTokens(QString text, const QString &name, const FileCandidate &candidate, const QDateTime &now)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    text.replace(QStringLiteral("{name}"), name);
    text.replace(QStringLiteral("{ext}"), candidate.fileExtension);
    if (!text.contains(QLatin1Char('{')))
        return text;
    // The date is only worked out for a pattern that still has tokens: the time zone lookup
    // is the costly part.
    const QDateTime date = fileDate(candidate, now);
    text.replace(QStringLiteral("{yyyy}"), QString::asprintf("%04d", date.date().year()));
    // The match is case-sensitive, which keeps {MM}, the month, apart from {mm}, the minute.
    text.replace(QStringLiteral("{MM}"), twoDigits(date.date().month()));
    text.replace(QStringLiteral("{dd}"), twoDigits(date.date().day()));
    text.replace(QStringLiteral("{HH}"), twoDigits(date.time().hour()));
    text.replace(QStringLiteral("{mm}"), twoDigits(date.time().minute()));
    text.replace(QStringLiteral("{ss}"), twoDigits(date.time().second()));
    return text;
}

bool unusableName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0));
}

QString fileNameFrom(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return kUntitled;
    // Without its slashes the text stays a single path component, so a rename cannot move the file
    // to another folder: "a/b" becomes "a-b".
    text.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return unusableName(text) ? kUntitled : text;
}

// Empty parts vanish but parts made of spaces do not: "2024// /x:y" gives "2024/untitled/x-y".
// Parts "." and ".." pass through here and are dropped by targetOf.
QString folderPathFrom(const QString &text)
{
    QStringList parts;
    for (QString part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (part.isEmpty() || part.contains(QChar(0)))
            parts.append(kUntitled);
        else
            parts.append(part.replace(QLatin1Char(':'), QLatin1Char('-')));
    }
    return parts.join(QLatin1Char('/'));
}

// The folder an action files into, standardized; none when it is empty or relative, since a
// relative path would be resolved against whatever the working directory happens to be.
std::optional<QString> usableFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return std::nullopt;
    return platform::standardizedPath(path);
}

// Compares text only, so both paths need the same standardized form. The character after the
// prefix has to be a slash, otherwise "/a/bc" would pass as inside "/a/b"; a folder that already
// ends in a slash, such as the root, needs no such check.
bool isInside(const QString &path, const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

// A rename keeps a name that already has the pattern's form for this file, {name} standing for
// any text: otherwise "{name} {yyyy}-{MM}-{dd}.{ext}" would grow the name at every pass.
bool hasRenameForm(const QString &pattern, const FileCandidate &candidate, const QDateTime &now)
{
    // The mark goes through the same cleaning as a real name. For "{name} {yyyy}.{ext}" and a JPEG
    // from 2024 the form splits into "" and " 2024.jpg", so "trip 2024.jpg" matches and is left
    // alone.
    const QString form = fileNameFrom(replaceTokens(pattern, QString(kNameMark), candidate, now));
    // Without {name} the pattern allows exactly one name for this file, so plain equality decides.
    if (!form.contains(kNameMark))
        return form == candidate.fileName;
    return WildcardPattern::fromLiteralParts(form.split(kNameMark), Qt::CaseSensitive).matches(candidate.fileName);
}

struct Target {
    QString path;
    QString folder; // the folder the target must stay inside
    // Set when a rename finds the name already in form; finish then returns the path without
    // numbering it.
    bool keepsOwnPath = false;
};

std::optional<Target> targetOf(const FileRuleAction &action, const FileCandidate &candidate, const QDateTime &now,
                               const PathReservations &reservations)
{
    // The lookup remembers a refused folder too, so an unusable path is judged once per call.
    const auto actionFolder = [&] { return reservations.folderFor(action.path, usableFolder); };
    switch (action.kind) {
    case FileRuleActionKind::moveToFolder:
    case FileRuleActionKind::copyToFolder: {
        const auto folder = actionFolder();
        if (!folder)
            return std::nullopt;
        return Target{platform::childPath(*folder, candidate.fileName), *folder};
    }
    case FileRuleActionKind::sortIntoYearMonth: {
        const auto folder = actionFolder();
        if (!folder)
            return std::nullopt;
        const QDateTime date = fileDate(candidate, now);
        const QString dated = QString::asprintf("%04d/", date.date().year()) + twoDigits(date.date().month());
        return Target{platform::childPath(platform::childPath(*folder, dated), candidate.fileName), *folder};
    }
    case FileRuleActionKind::sortIntoPattern: {
        const auto folder = actionFolder();
        if (!folder)
            return std::nullopt;
        QString path = *folder;
        // An empty pattern leaves one empty part, which is skipped, and the file goes straight
        // into the folder. "../{yyyy}" ends up in "2024" below the folder, not beside it.
        for (const QString &part : expandPattern(action.pattern, candidate, now, true).split(QLatin1Char('/'))) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                continue;
            path = platform::childPath(path, part);
        }
        return Target{platform::childPath(path, candidate.fileName), *folder};
    }
    case FileRuleActionKind::rename: {
        // For a file directly under the root the cut leaves an empty string, which usableFolder
        // refuses, so "/" stands in.
        const auto folder = usableFolder(candidate.path.left(candidate.path.lastIndexOf(QLatin1Char('/'))));
        const QString ownFolder = folder.value_or(QStringLiteral("/"));
        if (hasRenameForm(action.pattern, candidate, now))
            return Target{platform::childPath(ownFolder, candidate.fileName), ownFolder, true};
        return Target{platform::childPath(ownFolder, expandPattern(action.pattern, candidate, now, false)), ownFolder};
    }
    case FileRuleActionKind::addTags:
    case FileRuleActionKind::removeTags:
    case FileRuleActionKind::quarantine:
    case FileRuleActionKind::sendToReview: return std::nullopt;
    }
    return std::nullopt;
}

// Asks `isFree` about the path itself and then about the numbers 2 to 9999 in order, stopping at
// the first yes. The limit makes it end even when every answer is no.
QString numbered(const QString &path, const std::function<bool(const QString &)> &isFree)
{
    if (isFree(path))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The number goes before the last extension, "a.tar.gz" giving "a.tar 2.gz". A dot at either
    // end does not count: ".profile" becomes ".profile 2" and "notes." becomes "notes. 2".
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 2; n <= 9999; ++n) {
        const QString candidate = folder + base + QLatin1Char(' ') + QString::number(n) + extension;
        if (isFree(candidate))
            return candidate;
    }
    return folder + base + QStringLiteral(" 10000") + extension;
}

std::optional<QString> finish(const FileRuleAction &action, const FileCandidate &candidate, const QDateTime &now,
                              const PathReservations &reservations,
                              const std::function<QString(const QString &, const QString &)> &makeUnique)
{
    const auto target = targetOf(action, candidate, now, reservations);
    if (!target)
        return std::nullopt;
    const QString own = platform::standardizedPath(candidate.path);
    // This has to come before makeUnique: the sampling test knows nothing of the file's own path
    // and could number a file that is already in place.
    if (target->keepsOwnPath || target->path == own)
        return target->path;
    const QString result = makeUnique(target->path, own);
    // Belt and braces: whatever a pattern held, nothing is filed outside the named folder.
    if (!isInside(result, target->folder))
        return std::nullopt;
    return result;
}

} // namespace

QString expandPattern(const QString &pattern, const FileCandidate &candidate, const QDateTime &now, bool forFolders)
{
    // {name} comes without its extension, so a rename pattern has to bring {ext} itself: "{name}
    // x" turns "a.jpg" into "a x".
    const QString text = replaceTokens(pattern, nameWithoutExtension(candidate.fileName), candidate, now);
    return forFolders ? folderPathFrom(text) : fileNameFrom(text);
}

std::optional<QString> destination(const FileRuleAction &action, const FileCandidate &candidate, const QDateTime &now,
                                   const PathReservations &reservations)
{
    return finish(action, candidate, now, reservations, [&](const QString &target, const QString &own) {
        return uniqueReservedPath(target, reservations, own);
    });
}

std::optional<QString> sampleDestination(const FileRuleAction &action, const FileCandidate &candidate,
                                         const QDateTime &now, const PathReservations &reservations)
{
    return finish(action, candidate, now, reservations,
                  [&](const QString &target, const QString &) { return uniqueSamplePath(target, reservations); });
}

// Although const, this fills a cache. An answer of "missing" goes stale once the folder is
// created, so the object must not outlive the planning that uses it.
bool PathReservations::existsOnDisk(const QString &path) const
{
    const QStringView folder = QStringView(path).left(path.lastIndexOf(QLatin1Char('/')));
    if (m_missingFolders.find(folder) != m_missingFolders.end())
        return false;
    if (platform::entryExists(path))
        return true;
    // The folder is looked at only after the entry was not found: a hit costs one look, the first
    // miss two, and later misses in a missing folder none.
    if (!folder.isEmpty()) {
        const QString missing = folder.toString();
        if (!platform::entryExists(missing))
            m_missingFolders.insert(missing);
    }
    return false;
}

QString uniqueReservedPath(const QString &path, const PathReservations &reservations, const std::optional<QString> &ownPath)
{
    return numbered(path, [&](const QString &candidate) {
        // The set is asked first, which spares a disk look for promised paths. The own path can
        // also win as a numbered one: if "a.jpg" is taken, "a 2.jpg" being renamed to "a.jpg"
        // keeps its name, unless that path is reserved.
        return !reservations.contains(candidate) && (candidate == ownPath || !reservations.existsOnDisk(candidate));
    });
}

QString uniqueDestination(const QString &path, const std::optional<QString> &ownPath)
{
    // Asks the disk afresh each time instead of using the missing-folder cache, so folders created
    // since the planning are seen.
    return numbered(path, [&](const QString &candidate) { return candidate == ownPath || !platform::entryExists(candidate); });
}

QString uniqueSamplePath(const QString &path, const PathReservations &reservations)
{
    return numbered(path, [&](const QString &candidate) { return !reservations.contains(candidate); });
}

// If everything up to 9999 is refused, the path numbered 10000 comes back without `accepts` having
// been asked about it.
QString firstNumberedPath(const QString &path, const std::function<bool(const QString &)> &accepts)
{
    return numbered(path, accepts);
}

} // namespace vellomar::filerules

/*
 * Turns quarantine records into a JSON array on disk and back, and makes the short texts by which
 * a record's paths are shown. Writing runs each record through encode and hands the whole array to
 * the JSON writer; reading loads the document and runs each element through decode, which checks
 * types key by key. The two must agree on key names and number types, so a key changed in one has
 * to change in the other. Decoding is all or nothing: the first bad record fails the whole read.
 * The display helpers at the end work on a record already in memory and change nothing.
 */
#include "core/files/QuarantineManifest.h"

#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/AtomicWrite.h"
#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace vellomar::core {
namespace QuarantineManifest {
namespace {

using platform::Error;
using platform::fromStd;
using platform::toStd;
using nlohmann::json;

// Gives the decoding failures in this namespace one code, EINVAL, and one opening sentence; `why`
// completes it. Errors from loading the file itself do not pass through here and keep their own
// code.
Error undecodable(const QString &why)
{
    return Error{EINVAL, QStringLiteral("The quarantine manifest could not be read: %1").arg(why)};
}

std::optional<QString> requiredString(const json &object, const char *key)
{
    const auto it = object.find(key);
    // The end check must come first, since the iterator may not be read otherwise. A null value is
    // not a string, so for a required key it fails just as a missing one does.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

// An optional key: missing or null is absent; any other type than the expected one makes the
// record undecodable, like a required key of the wrong type. `read` gives the value, or none
// when the value is of the right type but means "absent" (a date no calendar holds).
template <typename T, typename IsType, typename Read>
bool optionalValue(const json &object, const char *key, std::optional<T> &out, IsType isType, Read read)
{
    const json *value = platform::optionalMember(object, key);
    if (!value)
        return true;
    // Refused before `out` is touched, so `out` keeps its earlier value on a wrong type.
    if (!isType(*value))
        return false;
    out = read(*value);
    return true;
}

bool optionalString(const json &object, const char *key, std::optional<QString> &out)
{
    return optionalValue(
        object, key, out, [](const json &value) { return value.is_string(); },
        [](const json &value) { return std::optional<QString>(fromStd(value.get<std::string>())); });
}

bool optionalUnsigned(const json &object, const char *key, std::optional<uint64_t> &out)
{
    // The JSON parser stores a whole number without a sign as unsigned, so 7 passes while -7 and
    // 7.0 are refused. The value stays a 64-bit integer throughout and never passes through a
    // double, which could not hold every large inode number exactly.
    return optionalValue(
        object, key, out, [](const json &value) { return value.is_number_unsigned(); },
        [](const json &value) { return std::optional<uint64_t>(value.get<uint64_t>()); });
}

bool optionalDate(const json &object, const char *key, std::optional<QDateTime> &out)
{
    return optionalValue(object, key, out, [](const json &value) { return value.is_number(); },
                         [](const json &value) -> std::optional<QDateTime> {
                             // A number that gives no valid date leaves the field absent and the
                             // record readable, unlike the required “quarantinedAt”, where the
                             // same number fails the record.
                             const QDateTime date = platform::fromReferenceSeconds(value.get<double>());
                             return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
                         });
}

} // namespace

// Writes the required keys always and an optional one only when it is set, so an absent value
// leaves no key at all rather than a null. An optional string that is set but empty is still
// written, and comes back as set and empty.
json encode(const QuarantineRecord &record)
{
    json object = json::object();
    object["id"] = toStd(platform::uuidString(record.id));
    object["originalPath"] = toStd(record.originalPath);
    object["quarantinePath"] = toStd(record.quarantinePath);
    object["fileName"] = toStd(record.fileName);
    object["kindRaw"] = toStd(record.kindRaw);
    object["byteSize"] = record.byteSize;
    object["quarantinedAt"] = platform::toReferenceSeconds(record.quarantinedAt);
    object["reason"] = toStd(record.reason);
    if (record.keeperPath)
        object["keeperPath"] = toStd(*record.keeperPath);
    if (record.createdAt)
        object["createdAt"] = platform::toReferenceSeconds(*record.createdAt);
    if (record.modifiedAt)
        object["modifiedAt"] = platform::toReferenceSeconds(*record.modifiedAt);
    object["source"] = toStd(rawValue(record.source));
    if (record.ruleID)
        object["ruleID"] = toStd(platform::uuidString(*record.ruleID));
    if (record.ruleName)
        object["ruleName"] = toStd(*record.ruleName);
    if (record.matchedSummary)
        object["matchedSummary"] = toStd(*record.matchedSummary);
    if (record.intendedDestination)
        object["intendedDestination"] = toStd(*record.intendedDestination);
    if (record.storedFolderPath)
        object["storedFolderPath"] = toStd(*record.storedFolderPath);
    if (record.storedDevice)
        object["storedDevice"] = *record.storedDevice;
    if (record.storedInode)
        object["storedInode"] = *record.storedInode;
    return object;
}

// Builds the record in a local that is returned only once every check has passed, so a caller gets
// a full record or an error. Keys not looked up here are ignored, and therefore disappear when the
// records are written again.
platform::Result<QuarantineRecord> decode(const json &object)
{
    if (!object.is_object())
        return undecodable(QStringLiteral("an entry is not an object"));
    QuarantineRecord record;

    const auto id = requiredString(object, "id");
    const auto parsedId = id ? platform::parseUuid(*id) : std::nullopt;
    if (!parsedId)
        return undecodable(QStringLiteral("a record has no valid “id”"));
    record.id = *parsedId;

    // Pairs a key with the member of `record` it fills, so the loop below checks the five plain
    // strings alike and can name the key that failed.
    struct Field {
        const char *key;
        QString *target;
    };
    const Field strings[] = {{"originalPath", &record.originalPath},
                             {"quarantinePath", &record.quarantinePath},
                             {"fileName", &record.fileName},
                             {"kindRaw", &record.kindRaw},
                             {"reason", &record.reason}};
    for (const Field &field : strings) {
        const auto value = requiredString(object, field.key);
        if (!value)
            return undecodable(QStringLiteral("a record has no valid “%1”").arg(QLatin1String(field.key)));
        *field.target = *value;
    }

    const auto size = object.find("byteSize");
    // Accepts whole numbers only: 2048 passes, 2048.0 does not.
    if (size == object.end() || !size->is_number_integer())
        return undecodable(QStringLiteral("a record has no valid “byteSize”"));
    record.byteSize = size->get<int64_t>();

    const auto at = object.find("quarantinedAt");
    if (at == object.end() || !at->is_number())
        return undecodable(QStringLiteral("a record has no valid “quarantinedAt”"));
    // Out of every calendar's range counts as absent, and this key is required.
    record.quarantinedAt = platform::fromReferenceSeconds(at->get<double>());
    if (!record.quarantinedAt.isValid())
        return undecodable(QStringLiteral("a record has no valid “quarantinedAt”"));

    if (const json *source = platform::optionalMember(object, "source")) {
        // Missing and null are the default; a present but unknown source is not one this
        // version understands.
        const auto parsed = source->is_string() ? quarantineSourceFromRawValue(fromStd(source->get<std::string>()))
                                                : std::nullopt;
        if (!parsed)
            return undecodable(QStringLiteral("a record has an unknown “source”"));
        record.source = *parsed;
    }

    if (const json *ruleID = platform::optionalMember(object, "ruleID")) {
        const auto parsed = ruleID->is_string() ? platform::parseUuid(fromStd(ruleID->get<std::string>()))
                                                : std::nullopt;
        if (!parsed)
            return undecodable(QStringLiteral("a record has an invalid “ruleID”"));
        record.ruleID = *parsed;
    }

    // The chain stops at the first key of a wrong type, and the error does not say which one it
    // was. The keys before it may already be filled in, which does no harm because the record is
    // dropped.
    if (!optionalString(object, "keeperPath", record.keeperPath)
        || !optionalDate(object, "createdAt", record.createdAt)
        || !optionalDate(object, "modifiedAt", record.modifiedAt)
        || !optionalString(object, "ruleName", record.ruleName)
        || !optionalString(object, "matchedSummary", record.matchedSummary)
        || !optionalString(object, "intendedDestination", record.intendedDestination)
        || !optionalString(object, "storedFolderPath", record.storedFolderPath)
        || !optionalUnsigned(object, "storedDevice", record.storedDevice)
        || !optionalUnsigned(object, "storedInode", record.storedInode))
        return undecodable(QStringLiteral("a record has an optional value of the wrong type"));
    return record;
}

platform::Result<QList<QuarantineRecord>> read(const QString &manifestPath)
{
    auto file = platform::readJsonFile(manifestPath);
    if (!file)
        return file.error();
    QList<QuarantineRecord> records;
    // A load that succeeds but yields no document counts as an empty quarantine, not as an error.
    if (!file.value())
        return records;
    const json &document = *file.value();
    if (!document.is_array())
        return undecodable(QStringLiteral("it is not a list"));
    records.reserve(static_cast<qsizetype>(document.size()));
    // One undecodable entry ends the read instead of being skipped. With a shortened list, a later
    // write() would put down only the records it was given and lose the others.
    for (const json &element : document) {
        auto record = decode(element);
        if (!record)
            return record.error();
        records.append(std::move(record).value());
    }
    return records;
}

platform::Status write(const QList<QuarantineRecord> &records, const QString &manifestPath)
{
    // Starts as an explicit array so that no records are written as [], which read() accepts; a
    // default json value would be null, which it refuses as not a list.
    json document = json::array();
    for (const QuarantineRecord &record : records)
        document.push_back(encode(record));
    return platform::writeJsonFile(manifestPath, document); // file-effect: the Quarantine's own manifest
}

} // namespace QuarantineManifest

QString tildeAbbreviatedPath(const QString &path)
{
    const QString home = platform::HomeLayout::userHome();
    // With “/” as home, the root itself would be shown as “~”; with an empty home, “/etc” would
    // become “~/etc”.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The added slash keeps the match to whole components: with home “/home/u”, “/home/u/a”
    // becomes “~/a”, while “/home/u2/a” stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QString displayFolder(const QuarantineRecord &record)
{
    const QString text = tildeAbbreviatedPath(record.originalPath);
    // The length is measured after the home folder is abbreviated, so a long path below it may
    // still fit whole.
    if (text.size() <= 64)
        return text;
    const QStringList components = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.size() <= 2)
        return text;
    // Keeps the last two components: a text over the limit that ends in “/trip/2021/a.jpg” becomes
    // “…/2021/a.jpg”. The result has no limit of its own, so long names can still exceed 64.
    return QStringLiteral("…/") + components.sliced(components.size() - 2).join(QLatin1Char('/'));
}

std::optional<QString> displayPath(const QuarantineRecord &record)
{
    // An empty stored folder path is treated like an absent one, so a caller never gets an empty
    // text to show.
    if (!record.storedFolderPath || record.storedFolderPath->isEmpty())
        return std::nullopt;
    return tildeAbbreviatedPath(*record.storedFolderPath);
}

bool fileExists(const QuarantineRecord &record)
{
    // Looks at the keeper's path, not at the quarantined file's. A record without a keeper gives
    // false, and so does a link whose target is gone, because QFileInfo follows links.
    return record.keeperPath && !record.keeperPath->isEmpty() && QFileInfo::exists(*record.keeperPath);
}

} // namespace vellomar::core

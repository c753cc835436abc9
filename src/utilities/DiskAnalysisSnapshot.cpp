/*
 * Turns a Disk Analysis report into a small JSON file and back. On the way out, a report is copied
 * into a snapshot, built into a JSON object and written to disk. On the way in, the parsed file is
 * checked field by field and row by row before a report is rebuilt from it. Reading is all or
 * nothing: one missing key, wrong type or bad row gives no snapshot, so a partial list is never
 * returned.
 */
#include "utilities/DiskAnalysisSnapshot.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"

#include <QUrl>

#include <climits>
#include <cstdint>

namespace vellomar::utilities {
namespace {

using nlohmann::json;

// Gives a pointer into `object`, so it is good only while that object lives unchanged; null when
// the key is absent or has another type. The parser stores 5 as unsigned and -5 as signed, so
// asking for an integer accepts both, and asking for a float also accepts a whole number such as
// 12.
const json *member(const json &object, const char *key, json::value_t type)
{
    const auto found = object.find(key);
    if (found == object.end())
        return nullptr;
    const bool matches = found->type() == type
        || (type == json::value_t::number_integer && found->is_number_unsigned())
        || (type == json::value_t::number_float && found->is_number());
    return matches ? &*found : nullptr;
}

// A count or size read back: a whole number from 0 to `most`. A negative one, or one past the
// range (2^64 − 1 would read back as −1), marks the file as damaged.
std::optional<int64_t> countFrom(const json &number, int64_t most)
{
    // The comparison is made in unsigned form, before any narrowing. With `most` at INT_MAX,
    // 2147483647 passes and 2147483648 gives none.
    if (number.is_number_unsigned())
        return number.get<uint64_t>() <= uint64_t(most) ? std::optional<int64_t>(int64_t(number.get<uint64_t>()))
                                                        : std::nullopt;
    const int64_t value = number.get<int64_t>();
    return value >= 0 && value <= most ? std::optional<int64_t>(value) : std::nullopt;
}

json hogToJson(const DiskHog &hog)
{
    return json{
        {"url", platform::toStd(QUrl::fromLocalFile(hog.path).toString(QUrl::FullyEncoded))},
        {"byteSize", hog.byteSize},
        {"immediateChildCount", hog.immediateChildCount},
        {"rollupReason", platform::toStd(hog.rollupReason)},
        {"category", platform::toStd(rawValue(hog.category))},
    };
}

std::optional<DiskHog> hogFromJson(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const json *url = member(object, "url", json::value_t::string);
    const json *size = member(object, "byteSize", json::value_t::number_integer);
    const json *count = member(object, "immediateChildCount", json::value_t::number_integer);
    const json *reason = member(object, "rollupReason", json::value_t::string);
    const json *category = member(object, "category", json::value_t::string);
    if (!url || !size || !count || !reason || !category)
        return std::nullopt;
    // Strict mode makes a malformed URL invalid, where Qt's default tolerant mode would try to
    // repair it into a path that was never written.
    const QUrl parsed(platform::fromStd(url->get<std::string>()), QUrl::StrictMode);
    const auto kind = diskHogCategoryFromRawValue(platform::fromStd(category->get<std::string>()));
    // Only a file URL names a place on this disk; anything else makes the file not ours.
    if (!parsed.isValid() || !parsed.isLocalFile() || parsed.toLocalFile().isEmpty() || !kind)
        return std::nullopt;
    const std::optional<int64_t> bytes = countFrom(*size, INT64_MAX);
    // The cap at INT_MAX is what makes the narrowing to int in the returned row lossless.
    const std::optional<int64_t> children = countFrom(*count, INT_MAX);
    if (!bytes || !children)
        return std::nullopt;
    return DiskHog{parsed.toLocalFile(), *bytes, int(*children), platform::fromStd(reason->get<std::string>()), *kind};
}

} // namespace

DiskAnalysisSnapshot DiskAnalysisSnapshot::of(const UtilityReport &report, const QDateTime &now)
{
    return {now, report.bytesFound, report.note, report.diskHogs};
}

UtilityReport DiskAnalysisSnapshot::report() const
{
    UtilityReport restored;
    restored.kind = UtilityKind::diskAnalysis;
    restored.diskHogs = hogs;
    restored.bytesFound = bytesFound;
    // The count is not stored in the file; it is taken from the rows, so the two cannot disagree.
    restored.itemCount = int(hogs.size());
    restored.note = note;
    return restored;
}

QString DiskAnalysisSnapshot::filePath()
{
    return platform::supportDirectory() + QStringLiteral("/disk-analysis-latest.json");
}

json DiskAnalysisSnapshot::toJson() const
{
    json rows = json::array();
    for (const DiskHog &hog : hogs)
        rows.push_back(hogToJson(hog));
    return json{
        {"scannedAt", platform::toReferenceSeconds(scannedAt)},
        {"bytesFound", bytesFound},
        {"note", platform::toStd(note)},
        {"hogs", std::move(rows)},
    };
}

std::optional<DiskAnalysisSnapshot> DiskAnalysisSnapshot::fromJson(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    // Asked for as a float, which also lets through a time written without a fraction.
    const json *scannedAt = member(object, "scannedAt", json::value_t::number_float);
    const json *bytes = member(object, "bytesFound", json::value_t::number_integer);
    const json *note = member(object, "note", json::value_t::string);
    const json *rows = member(object, "hogs", json::value_t::array);
    if (!scannedAt || !bytes || !note || !rows)
        return std::nullopt;
    const std::optional<int64_t> bytesFound = countFrom(*bytes, INT64_MAX);
    if (!bytesFound)
        return std::nullopt;
    DiskAnalysisSnapshot snapshot;
    snapshot.scannedAt = platform::fromReferenceSeconds(scannedAt->get<double>());
    snapshot.bytesFound = *bytesFound;
    snapshot.note = platform::fromStd(note->get<std::string>());
    // Rows are appended in file order, which keeps the report order. The first bad row ends the
    // read, and the rows gathered so far are dropped with the snapshot.
    for (const json &row : *rows) {
        const std::optional<DiskHog> hog = hogFromJson(row);
        if (!hog)
            return std::nullopt;
        snapshot.hogs.append(*hog);
    }
    return snapshot;
}

platform::Status DiskAnalysisSnapshot::write(const QString &path) const
{
    return platform::writeJsonFile(path, toJson()); // file-effect: Vellomar's own Disk Analysis snapshot
}

std::optional<DiskAnalysisSnapshot> DiskAnalysisSnapshot::read(const QString &path)
{
    const auto file = platform::readJsonFile(path);
    // Both tests are needed before the double dereference below: the read can fail, or succeed and
    // hold no value.
    if (!file.ok() || !file.value())
        return std::nullopt;
    return fromJson(*file.value());
}

void DiskAnalysisSnapshot::deleteStored()
{
    // Removal happens only for an entry that ownEntryAt accepts; the cast drops the result on
    // purpose, as callers get no word of a failure.
    if (const std::optional<platform::OwnFile> stored = platform::ownEntryAt(filePath()))
        (void)platform::removeOwnFile(*stored);
}

} // namespace vellomar::utilities

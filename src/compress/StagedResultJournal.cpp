#include "compress/StagedResultJournal.h"

#include "compress/FileNames.h"
#include "compress/OriginalIdentity.h"
#include "compress/ResultPlacement.h"
#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"

#include <QDebug>
#include <QFile>

#include <cerrno>

namespace vellomar::compress::StagedResultJournal {
namespace {

nlohmann::json toJson(const StagedResult &entry)
{
    const platform::FileIdentity &id = entry.original;
    return {{"staged", entry.stagedPath.toStdString()},
            {"original", entry.originalPath.toStdString()},
            {"base", entry.base.toStdString()},
            {"extension", entry.extension.toStdString()},
            {"device", id.device},
            {"inode", id.inode},
            {"size", id.byteSize},
            {"modifiedNanoseconds", id.modifiedNanoseconds},
            {"changedNanoseconds", id.changedNanoseconds}};
}

std::optional<StagedResult> fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto number = [&json](const char *key) -> std::optional<nlohmann::json> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        return *it;
    };
    const auto staged = text("staged"), original = text("original"), base = text("base"),
               extension = text("extension");
    const auto device = number("device"), inode = number("inode"), size = number("size"),
               modified = number("modifiedNanoseconds"), changed = number("changedNanoseconds");
    if (!staged || !original || !base || !extension || !device || !inode || !size || !modified || !changed)
        return std::nullopt;
    StagedResult entry{*staged, *original, *base, *extension, {}};
    entry.original = {device->get<uint64_t>(), inode->get<uint64_t>(), size->get<int64_t>(),
                      modified->get<int64_t>(), changed->get<int64_t>()};
    return entry;
}

platform::Status write(const QString &journalPath, const QList<StagedResult> &entries)
{
    if (entries.isEmpty()) {
        if (!platform::entryExists(journalPath))
            return {};
        // The note this code wrote, and only while it is a regular file.
        if (const std::optional<platform::OwnFile> note = platform::recordOwnRegularFile(journalPath))
            return platform::removeOwnFile(*note);
        return platform::Error{EINVAL, QStringLiteral("“%1” is not a regular file, so it was not deleted")
                                           .arg(splitFileName(journalPath).name)};
    }
    nlohmann::json array = nlohmann::json::array();
    for (const StagedResult &entry : entries)
        array.push_back(toJson(entry));
    return platform::writeJsonFile(journalPath, array); // file-effect: Vellomar's own note of staged results
}

} // namespace

QString defaultPath()
{
    return platform::supportDirectory() + QStringLiteral("/compress-staged.json");
}

platform::Result<QList<StagedResult>> read(const QString &journalPath)
{
    auto json = platform::readJsonFile(journalPath);
    if (!json.ok())
        return json.error();
    QList<StagedResult> entries;
    if (!json.value())
        return entries;
    if (!json.value()->is_array())
        return platform::Error{EINVAL, QStringLiteral("The record of staged files is damaged.")};
    for (const nlohmann::json &item : *json.value())
        if (const auto entry = fromJson(item))
            entries.append(*entry);
    return entries;
}

platform::Status add(const QString &journalPath, const StagedResult &entry)
{
    auto entries = read(journalPath);
    if (!entries.ok())
        return entries.error();
    QList<StagedResult> next = entries.value();
    next.append(entry);
    return write(journalPath, next);
}

platform::Status remove(const QString &journalPath, const QString &stagedPath)
{
    auto entries = read(journalPath);
    if (!entries.ok())
        return entries.error();
    QList<StagedResult> next = entries.value();
    next.removeIf([&stagedPath](const StagedResult &entry) { return entry.stagedPath == stagedPath; });
    if (next.size() == entries.value().size())
        return {};
    return write(journalPath, next);
}

int recover(const QString &journalPath)
{
    auto entries = read(journalPath);
    if (!entries.ok()) {
        qWarning() << "Compress: the record of staged files cannot be read:" << entries.error().message;
        return 0;
    }
    int finished = 0;
    QList<StagedResult> unsettled;
    for (const StagedResult &entry : entries.value()) {
        if (!platform::entryExists(entry.stagedPath))
            continue;
        if (originalStillAsSeen(entry.originalPath, entry.original)) {
            // The original never left: the copy is not needed.
            const std::optional<platform::OwnFile> staged = platform::recordOwnRegularFile(entry.stagedPath);
            if (!staged || !platform::removeOwnFile(*staged).ok())
                unsettled.append(entry);
            continue;
        }
        const QString folder = splitFileName(entry.originalPath).folder;
        auto moved = ResultPlacement::moveToFreeName(entry.stagedPath, folder, entry.base, entry.extension);
        if (std::holds_alternative<platform::Error>(moved)) {
            qWarning() << "Compress: could not give" << entry.stagedPath << "its name:"
                       << std::get<platform::Error>(moved).message;
            unsettled.append(entry);
            continue;
        }
        ++finished;
    }
    if (const platform::Status written = write(journalPath, unsettled); !written.ok())
        qWarning() << "Compress: could not update the record of staged files:" << written.error().message;
    return finished;
}

} // namespace vellomar::compress::StagedResultJournal

#include "compress/StagedResultJournal.h"

#include "compress/FileNames.h"
#include "compress/OriginalIdentity.h"
#include "compress/ResultPlacement.h"
#include "compress/StagingName.h"
#include "core/files/RemovalGate.h"
#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/ExchangeFiles.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"

#include <QDebug>
#include <QDir>

#include <cerrno>
#include <variant>

namespace vellomar::compress::StagedResultJournal {
namespace {

nlohmann::json identityToJson(const platform::FileIdentity &id)
{
    return {{"device", id.device},
            {"inode", id.inode},
            {"size", id.byteSize},
            {"modifiedNanoseconds", id.modifiedNanoseconds},
            {"changedNanoseconds", id.changedNanoseconds}};
}

std::optional<platform::FileIdentity> identityFromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto number = [&json](const char *key) -> std::optional<nlohmann::json> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        return *it;
    };
    const auto device = number("device"), inode = number("inode"), size = number("size"),
               modified = number("modifiedNanoseconds"), changed = number("changedNanoseconds");
    if (!device || !inode || !size || !modified || !changed)
        return std::nullopt;
    return platform::FileIdentity{device->get<uint64_t>(), inode->get<uint64_t>(), size->get<int64_t>(),
                                  modified->get<int64_t>(), changed->get<int64_t>()};
}

// The original's identity sits in the entry itself (as records have always held it); the
// staged file's in an object of its own.
nlohmann::json toJson(const StagedResult &entry)
{
    nlohmann::json json = entry.original ? identityToJson(*entry.original) : nlohmann::json::object();
    json["staged"] = entry.stagedPath.toStdString();
    json["original"] = entry.originalPath.toStdString();
    if (entry.staged)
        json["stagedIdentity"] = identityToJson(*entry.staged);
    if (entry.exchange)
        json["exchange"] = true;
    return json;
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
    const auto staged = text("staged"), original = text("original");
    if (!staged || !original)
        return std::nullopt;
    const auto stagedIdentity = json.find("stagedIdentity");
    const auto exchange = json.find("exchange");
    return StagedResult{*staged, *original, identityFromJson(json),
                        stagedIdentity == json.end() ? std::nullopt : identityFromJson(*stagedIdentity),
                        exchange != json.end() && exchange->is_boolean() && exchange->get<bool>()};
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

bool isPlainAbsolute(const QString &path)
{
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path;
}

// What an accepted entry settles with: the name its staged file takes, and its identities.
struct Accepted {
    FileNameParts original;
    QString extension;
    platform::FileIdentity originalSeen;
    platform::FileIdentity staged;
};

// The entry as Vellomar staged it, or why it is not.
std::variant<Accepted, QString> vet(const StagedResult &entry)
{
    if (!isPlainAbsolute(entry.stagedPath) || !isPlainAbsolute(entry.originalPath))
        return QStringLiteral("its paths are not plain absolute paths");
    const FileNameParts stagedName = splitFileName(entry.stagedPath);
    const FileNameParts original = splitFileName(entry.originalPath);
    if (stagedName.folder != original.folder)
        return QStringLiteral("the staged file is not in its original's folder");
    auto extension = stagedExtension(stagedName.name, original.base);
    if (!extension && stagedName.name != original.name)
        extension = placedExtension(stagedName.name, original.base);
    if (!extension)
        return QStringLiteral("the staged file's name is not the one staged for “%1”").arg(original.name);
    if (!entry.original || !entry.staged)
        return QStringLiteral("it was written without the identities of its files");
    if (!platform::regularFileIdentity(entry.stagedPath))
        return QStringLiteral("the staged file is not a regular file");
    if (!originalStillAsSeen(entry.stagedPath, *entry.staged))
        return QStringLiteral("the staged file is not the one written down");
    // Checked just above, and the record keeps no kind.
    platform::FileIdentity staged = *entry.staged;
    staged.kind = platform::FileIdentity::Kind::regularFile;
    return Accepted{original, *extension, *entry.original, staged};
}

// Gives the staged file written down as `noted` the first free name after `original`'s base.
// The file is taken only while the staged path still leads to it (same device and inode): the
// path alone, in the user's folder, is never taken for Vellomar's.
platform::Result<platform::OwnFile> movedNotedFile(const QString &stagedPath, const platform::FileIdentity &noted,
                                                   const FileNameParts &original, const QString &extension)
{
    const std::optional<platform::OwnFile> staged = platform::notedOwnFile(stagedPath, noted);
    if (!staged)
        return platform::Error{ESTALE, QStringLiteral("“%1” is no longer the file Vellomar staged, so it was left where it is.")
                                           .arg(splitFileName(stagedPath).name)};
    return ResultPlacement::moveToFreeName(*staged, original.folder, original.base, extension);
}

enum class Exchanged { finished, unsettled, droppedOrUndone };

// An entry of an exchange cut short after the exchange: the staged name holds the original
// and the original's name the new file, so the deletion the user chose is finished from the
// staged name. When the original changed since, or the deletion fails, the two are exchanged
// back, and the entry is settled as an ordinary one (the original changed: the new file keeps
// a free name beside it). None when the entry is not in that state.
std::optional<Exchanged> finishExchange(const StagedResult &entry, const core::RemovalGate &gate)
{
    if (!entry.exchange || !entry.original || !entry.staged || !isPlainAbsolute(entry.stagedPath)
        || !isPlainAbsolute(entry.originalPath)
        || splitFileName(entry.stagedPath).folder != splitFileName(entry.originalPath).folder
        || !stagedExtension(splitFileName(entry.stagedPath).name, splitFileName(entry.originalPath).base))
        return std::nullopt;
    const auto atStaged = platform::regularFileIdentity(entry.stagedPath);
    const auto atOriginal = platform::regularFileIdentity(entry.originalPath);
    if (!atStaged || !atOriginal || !atStaged->isSameFile(*entry.original) || !atOriginal->isSameFile(*entry.staged))
        return std::nullopt;
    if (atStaged->isUnchanged(*entry.original)) {
        const core::RemovalOutcome removed = gate.deletePermanently(
            core::RemovalRequest{entry.stagedPath, *atStaged, QStringLiteral("it was compressed")});
        if (removed.ok())
            return Exchanged::finished;
        qWarning() << "Compress: could not finish deleting the original of" << entry.originalPath << ":"
                   << removed.message();
    }
    if (platform::Status back = platform::exchangeFiles(entry.stagedPath, *atStaged, entry.originalPath, *atOriginal);
        !back.ok()) {
        qWarning() << "Compress: could not put the original of" << entry.originalPath << "back:" << back.error().message;
        return Exchanged::unsettled;
    }
    // The original is back under its name with a new change time, so it counts as changed and
    // the new file (the one written down, back under the staged name) takes a free name beside it.
    const auto moved = movedNotedFile(entry.stagedPath, *entry.staged, splitFileName(entry.originalPath),
                                      *stagedExtension(splitFileName(entry.stagedPath).name,
                                                       splitFileName(entry.originalPath).base));
    if (!moved) {
        qWarning() << "Compress: could not give" << entry.stagedPath << "a name:" << moved.error().message;
        return Exchanged::unsettled;
    }
    return Exchanged::droppedOrUndone;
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

platform::Status replace(const QString &journalPath, const QString &stagedPath, const StagedResult &entry)
{
    auto entries = read(journalPath);
    if (!entries.ok())
        return entries.error();
    QList<StagedResult> next = entries.value();
    next.removeIf([&stagedPath](const StagedResult &noted) { return noted.stagedPath == stagedPath; });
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

int recover(const QString &journalPath, const core::RemovalGate &gate)
{
    auto entries = read(journalPath);
    if (!entries.ok()) {
        qWarning() << "Compress: the record of staged files cannot be read:" << entries.error().message;
        return 0;
    }
    const auto drop = [](const StagedResult &entry, const QString &why) {
        qWarning().noquote() << QStringLiteral("Compress: a record of a staged file was dropped (%1); “%2” is left "
                                               "where it is.")
                                    .arg(why, entry.stagedPath);
    };
    int finished = 0;
    QList<StagedResult> unsettled;
    for (const StagedResult &entry : entries.value()) {
        if (!platform::entryExists(entry.stagedPath)) {
            // Placed already (the exchange left the new file under the original's name), or
            // moved or removed since, with its folder or on its own: nothing is left to act on.
            const auto atOriginal = platform::fileIdentity(entry.originalPath);
            if (entry.staged && atOriginal && atOriginal->isSameFile(*entry.staged))
                qInfo().noquote() << QStringLiteral("Compress: “%1” was already in place; its record is dropped.")
                                         .arg(entry.originalPath);
            else
                qWarning().noquote() << QStringLiteral("Compress: the staged file “%1” (for “%2”) could not be found; "
                                                       "its record is dropped.")
                                            .arg(entry.stagedPath, entry.originalPath);
            continue;
        }
        if (const auto exchanged = finishExchange(entry, gate)) {
            if (*exchanged == Exchanged::finished)
                ++finished;
            else if (*exchanged == Exchanged::unsettled)
                unsettled.append(entry);
            continue;
        }
        const auto vetted = vet(entry);
        if (const auto *why = std::get_if<QString>(&vetted)) {
            drop(entry, *why);
            continue;
        }
        const Accepted &accepted = std::get<Accepted>(vetted);
        if (originalStillAsSeen(entry.originalPath, accepted.originalSeen)) {
            // The original never left: the copy is not needed.
            const core::RemovalOutcome removed = gate.deletePermanently(
                core::RemovalRequest{entry.stagedPath, accepted.staged, QStringLiteral("it was staged")});
            if (removed.refused())
                drop(entry, removed.message());
            else if (!removed.ok())
                unsettled.append(entry);
            continue;
        }
        // The name comes from the original's own, never from anything else in the record; a
        // result placed beside under that very name already has it.
        if (entry.stagedPath == joinPath(accepted.original.folder, nameWithExtension(accepted.original.base, accepted.extension))) {
            ++finished;
            continue;
        }
        const auto moved = movedNotedFile(entry.stagedPath, accepted.staged, accepted.original, accepted.extension);
        if (!moved) {
            qWarning() << "Compress: could not give" << entry.stagedPath << "its name:" << moved.error().message;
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

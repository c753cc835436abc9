/*
 * Remembers one partial download in a small JSON file, so that its leftover can be recognised
 * later by path, device and inode together. note() writes the record and removeNoted() reads it
 * back, deletes the file if it still matches, and drops the record. The content is checked
 * strictly on reading, because it decides which file gets deleted.
 */
#include "settings/updates/PartialDownloadNote.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileOps.h"
#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"

#include <QDebug>
#include <QFileInfo>

namespace vellomar::settings::PartialDownloadNote {
namespace {

QString notePath()
{
    return platform::supportDirectory() + QStringLiteral("/update-download.json");
}

// The noted path when the note has the form this file writes and names a partial download.
std::optional<std::pair<QString, platform::FileIdentity>> readNote()
{
    const auto read = platform::readJsonFile(notePath());
    if (!read.ok() || !read.value())
        return std::nullopt;
    const nlohmann::json &json = *read.value();
    // Each type is tested before it is read, since get() throws on a mismatch; a negative device
    // or inode is refused here as well.
    if (!json.is_object() || !json.contains("path") || !json["path"].is_string() || !json.contains("device")
        || !json["device"].is_number_unsigned() || !json.contains("inode") || !json["inode"].is_number_unsigned())
        return std::nullopt;
    const QString path = platform::fromStd(json["path"].get<std::string>());
    const QFileInfo info(path);
    // note() stores the standardized form, so a path that changes when standardized, such as one
    // with "/../" in it, was not written by it and is refused.
    if (!info.isAbsolute() || platform::standardizedPath(path) != path || !info.fileName().startsWith(prefix()))
        return std::nullopt;
    platform::FileIdentity identity;
    identity.device = json["device"].get<uint64_t>();
    identity.inode = json["inode"].get<uint64_t>();
    // Only ever noted for the regular file the download created.
    identity.kind = platform::FileIdentity::Kind::regularFile;
    return std::pair{path, identity};
}

} // namespace

QString prefix()
{
    return QStringLiteral(".vellomar-download-");
}

platform::Status note(const QString &path, const platform::FileIdentity &identity)
{
    // file-effect: Vellomar's own note in its support folder
    return platform::writeJsonFile(notePath(), nlohmann::json{{"path", platform::toStd(platform::standardizedPath(path))},
                                                              {"device", identity.device},
                                                              {"inode", identity.inode}});
}

void removeNoted()
{
    if (const auto noted = readNote()) {
        const auto &[path, identity] = *noted;
        // When the path no longer holds the noted file, nothing is deleted and only the note goes.
        if (const auto made = platform::notedOwnFile(path, identity))
            if (platform::Status removed = platform::removeOwnFile(*made); !removed) {
                // Kept in the note, to be tried again at the next start.
                qWarning() << "Updates: could not remove an unfinished download:" << removed.error().message;
                return;
            }
    }
    forget();
}

void forget()
{
    // With no note file there is nothing to record, so calling this twice does no harm.
    if (const auto note = platform::recordOwnRegularFile(notePath()))
        if (platform::Status removed = platform::removeOwnFile(*note); !removed)
            qWarning() << "Updates: could not forget an unfinished download:" << removed.error().message;
}

} // namespace vellomar::settings::PartialDownloadNote

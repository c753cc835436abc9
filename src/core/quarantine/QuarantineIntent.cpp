#include "core/quarantine/QuarantineIntent.h"

#include "core/files/QuarantineManifest.h"
#include "platform/AtomicWrite.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/JsonFile.h"

#include <cerrno>

namespace vellomar::core::QuarantineIntent {
namespace {

using nlohmann::json;

platform::Error undecodable()
{
    return platform::Error{EINVAL, QStringLiteral("The record of an unfinished Quarantine change could not be read")};
}

qsizetype indexOf(const QList<QuarantineRecord> &records, const QUuid &id)
{
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records.at(i).id == id)
            return i;
    return -1;
}

bool namedByAnother(const QList<QuarantineRecord> &records, const QuarantineRecord &record)
{
    const QString path = platform::standardizedPath(record.quarantinePath);
    for (const QuarantineRecord &other : records)
        if (other.id != record.id && platform::standardizedPath(other.quarantinePath) == path)
            return true;
    return false;
}

} // namespace

platform::Result<QList<PendingChange>> read(const QString &intentPath)
{
    auto file = platform::readJsonFile(intentPath);
    if (!file)
        return file.error();
    QList<PendingChange> changes;
    if (!file.value())
        return changes;
    if (!file.value()->is_array())
        return undecodable();
    for (const json &element : *file.value()) {
        if (!element.is_object() || !element.contains("kind") || !element["kind"].is_string()
            || !element.contains("record"))
            return undecodable();
        const std::string kind = element["kind"].get<std::string>();
        if (kind != "arrive" && kind != "leave")
            return undecodable();
        auto record = QuarantineManifest::decode(element["record"]);
        if (!record)
            return record.error();
        changes.append({kind == "arrive" ? PendingChange::Kind::arrive : PendingChange::Kind::leave,
                        std::move(record).value()});
    }
    return changes;
}

platform::Status write(const QList<PendingChange> &changes, const QString &intentPath)
{
    json document = json::array();
    for (const PendingChange &change : changes)
        document.push_back({{"kind", change.kind == PendingChange::Kind::arrive ? "arrive" : "leave"},
                            {"record", QuarantineManifest::encode(change.record)}});
    return platform::writeJsonFile(intentPath, document);
}

platform::Status clear(const QString &intentPath)
{
    if (!platform::entryExists(intentPath))
        return {};
    return platform::removeRegularFile(intentPath);
}

QList<QuarantineRecord> reconcile(QList<QuarantineRecord> records, const QList<PendingChange> &changes)
{
    for (const PendingChange &change : changes) {
        const QuarantineRecord &record = change.record;
        const qsizetype listed = indexOf(records, record.id);
        const bool fileThere = platform::entryExists(record.quarantinePath);
        if (change.kind == PendingChange::Kind::arrive) {
            if (fileThere) {
                if (namedByAnother(records, record))
                    continue;
                if (listed >= 0)
                    records[listed] = record;
                else
                    records.append(record);
            } else if (listed >= 0 && records.at(listed).quarantinePath == record.quarantinePath
                       && platform::entryExists(record.originalPath)) {
                records.removeAt(listed);
            }
        } else if (fileThere && listed < 0) {
            records.append(record);
        } else if (!fileThere && listed >= 0 && records.at(listed).quarantinePath == record.quarantinePath) {
            records.removeAt(listed);
        }
    }
    return records;
}

} // namespace vellomar::core::QuarantineIntent

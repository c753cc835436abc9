/*
 * Keeps the list of unfinished file changes in a JSON file, so that it outlives the process.
 * Adding or dropping a step reads and decodes the file, alters the list in memory and writes it
 * back whole, all under one process-wide mutex. A failed read ends the call before any write, so a
 * file that cannot be parsed is left as it was; clear does not read first and can replace it.
 * Kinds and types are stored as words, so each pair of mapping functions must change together.
 */
#include "core/files/GateJournal.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileIdentityJson.h"
#include "platform/JsonFile.h"

#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

namespace vellomar::core {
namespace {

using nlohmann::json;
using platform::FileIdentity;

// One change of the file at a time for every journal of the process (each engine holds its
// own gate, and every gate notes into the same file).
QMutex &journalMutex()
{
    // Not recursive: a method holding it must not call another method that locks it. For that
    // reason readSteps and writeSteps take no lock themselves.
    static QMutex mutex;
    return mutex;
}

const char *kindName(GateStep::Kind kind)
{
    // These words are the file format; changing one makes notes already on disk undecodable. There
    // is no default case, so a compiler can warn when a new kind is left out here.
    switch (kind) {
    case GateStep::Kind::deleteAside: return "deleteAside";
    case GateStep::Kind::moveAcross: return "moveAcross";
    case GateStep::Kind::copyAcross: return "copyAcross";
    }
    return "";
}

std::optional<GateStep::Kind> kindNamed(const std::string &name)
{
    if (name == "deleteAside")
        return GateStep::Kind::deleteAside;
    if (name == "moveAcross")
        return GateStep::Kind::moveAcross;
    if (name == "copyAcross")
        return GateStep::Kind::copyAcross;
    return std::nullopt;
}

const char *typeName(FileIdentity::Kind kind)
{
    switch (kind) {
    case FileIdentity::Kind::regularFile: return "file";
    case FileIdentity::Kind::directory: return "folder";
    case FileIdentity::Kind::symbolicLink: return "link";
    case FileIdentity::Kind::other: return "other";
    case FileIdentity::Kind::unknown: break;
    }
    return "unknown";
}

FileIdentity::Kind typeNamed(const std::string &name)
{
    if (name == "file")
        return FileIdentity::Kind::regularFile;
    if (name == "folder")
        return FileIdentity::Kind::directory;
    if (name == "link")
        return FileIdentity::Kind::symbolicLink;
    if (name == "other")
        return FileIdentity::Kind::other;
    // Unlike kindNamed, an unrecognised word is no failure here; the known() test in decode
    // settles whether the entry is kept.
    return FileIdentity::Kind::unknown;
}

json encode(const GateStep &step)
{
    // The identity fields come from the platform helper and the type is added on top; decode takes
    // them apart in the same two steps.
    json checkedJson = platform::identityFields(step.checked);
    checkedJson["type"] = typeName(step.checked.kind);
    json entry = {{"id", step.id.toString(QUuid::WithoutBraces).toStdString()},
                  {"kind", kindName(step.kind)},
                  {"original", step.original.toStdString()},
                  {"aside", step.aside.toStdString()},
                  {"destination", step.destination.toStdString()},
                  {"checked", checkedJson}};
    if (!step.sourceMount.isEmpty())
        entry["sourceMount"] = step.sourceMount.toStdString();
    if (!step.destinationMount.isEmpty())
        entry["destinationMount"] = step.destinationMount.toStdString();
    return entry;
}

// A field a newer note adds: empty when the note was written without it.
QString optionalText(const json &entry, const char *name)
{
    // Only absence is tolerated. A field that is present but not a string throws, and decode then
    // rejects the whole entry.
    const auto field = entry.find(name);
    return field == entry.end() ? QString() : QString::fromStdString(field->get<std::string>());
}

// None for an entry missing a field or holding one of the wrong type: such a note is not
// acted on.
std::optional<GateStep> decode(const json &entry)
{
    // at() throws for a missing field and get() for a wrong type, so the one handler below covers
    // every field read here.
    try {
        GateStep step;
        step.id = QUuid::fromString(QString::fromStdString(entry.at("id").get<std::string>()));
        const auto kind = kindNamed(entry.at("kind").get<std::string>());
        // Malformed id text parses to a null id. Such notes would all share one id, and forgetting
        // one would drop the others with it.
        if (step.id.isNull() || !kind)
            return std::nullopt;
        step.kind = *kind;
        step.original = QString::fromStdString(entry.at("original").get<std::string>());
        step.aside = QString::fromStdString(entry.at("aside").get<std::string>());
        step.destination = QString::fromStdString(entry.at("destination").get<std::string>());
        const json &checked = entry.at("checked");
        step.checked = platform::identityFromFields(checked);
        // Set after the assignment above, which replaces the whole identity, kind included.
        step.checked.kind = typeNamed(checked.at("type").get<std::string>());
        step.sourceMount = optionalText(entry, "sourceMount");
        step.destinationMount = optionalText(entry, "destinationMount");
        // An empty destination is accepted, because a deleteAside step has none.
        if (step.original.isEmpty() || step.aside.isEmpty() || !step.checked.known())
            return std::nullopt;
        return step;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

// Called with the mutex held.
platform::Result<QList<GateStep>> readSteps(const QString &path)
{
    auto file = platform::readJsonFile(path);
    if (!file)
        return file.error();
    QList<GateStep> steps;
    // No error but no value either means there is no file yet, which counts as an empty list.
    if (!file.value())
        return steps;
    if (!file.value()->is_array())
        return platform::Error{EINVAL, QStringLiteral("The note of Vellomar’s unfinished removals could not be read")};
    for (const json &entry : *file.value())
        if (auto step = decode(entry))
            steps.append(std::move(*step));
    return steps;
}

// An empty list is written as well (nothing is removed): the file is Vellomar's own state, and
// its only effect is this atomic write.
platform::Status writeSteps(const QString &path, const QList<GateStep> &steps)
{
    // Starts as an explicit array because a default json value is null: an empty list would then
    // be written as null, and readSteps would refuse it with EINVAL.
    json document = json::array();
    for (const GateStep &step : steps)
        document.push_back(encode(step));
    return platform::writeJsonFile(path, document); // file-effect: the gate's own note of its steps
}

} // namespace

GateJournal::GateJournal(QString path)
    : m_path(path.isEmpty() ? platform::supportDirectory() + QLatin1Char('/') + QLatin1String(kFileName) : std::move(path))
{
}

platform::Status GateJournal::note(const GateStep &step) const
{
    // Held across both the read and the write. Otherwise two gates could both read [A] and write
    // [A, B] and [A, C], and the later write would lose the other's step.
    QMutexLocker lock(&journalMutex());
    auto steps = readSteps(m_path);
    if (!steps)
        return steps.error();
    QList<GateStep> noted = std::move(steps).value();
    noted.append(step);
    return writeSteps(m_path, noted);
}

platform::Status GateJournal::forget(const QUuid &id) const
{
    QMutexLocker lock(&journalMutex());
    auto steps = readSteps(m_path);
    if (!steps)
        return steps.error();
    QList<GateStep> kept = std::move(steps).value();
    // The file is rewritten even when no step has this id, unlike in the overload for a set.
    kept.removeIf([&id](const GateStep &step) { return step.id == id; });
    return writeSteps(m_path, kept);
}

platform::Status GateJournal::forget(const QSet<QUuid> &ids) const
{
    QMutexLocker lock(&journalMutex());
    auto steps = readSteps(m_path);
    if (!steps)
        return steps.error();
    QList<GateStep> kept = std::move(steps).value();
    // removeIf returns how many steps it removed; zero means the list is unchanged and the write
    // can be skipped.
    if (kept.removeIf([&ids](const GateStep &step) { return ids.contains(step.id); }) == 0)
        return {};
    return writeSteps(m_path, kept);
}

platform::Result<QList<GateStep>> GateJournal::steps() const
{
    QMutexLocker lock(&journalMutex());
    // The result is a copy, so steps noted or forgotten after the lock is released do not show in
    // it.
    return readSteps(m_path);
}

platform::Status GateJournal::clear() const
{
    QMutexLocker lock(&journalMutex());
    return writeSteps(m_path, {});
}

} // namespace vellomar::core

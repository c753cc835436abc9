#include "platform/JsonFile.h"

#include "platform/FaultInjection.h"
#include "platform/FileContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace vellomar::platform {

Result<std::optional<nlohmann::json>> readJsonFile(const QString &path)
{
    const auto bytes = readFileBytes(path);
    if (!bytes.ok())
        return bytes.error();
    if (!bytes.value())
        return std::optional<nlohmann::json>{};
    auto parsed = nlohmann::json::parse(bytes.value()->constBegin(), bytes.value()->constEnd(), nullptr, false);
    if (parsed.is_discarded())
        return Error{EINVAL, QStringLiteral("%1 is not valid JSON").arg(path)};
    return std::optional<nlohmann::json>{std::move(parsed)};
}

Status writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writeContent)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (const int fault = injectedFailure(FileOperation::Write, path))
        return Error::fromErrno(fault, QStringLiteral("Could not write %1").arg(path));
    if (!QDir().mkpath(folder))
        return Error{EIO, QStringLiteral("Could not create folder %1").arg(folder)};
    // QSaveFile writes a temporary file beside the target, syncs it and renames it over
    // the target on commit; on any failure it removes the temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{EIO, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    if (!writeContent(file)) {
        file.cancelWriting();
        return Error{EIO, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    }
    if (!file.commit())
        return Error{EIO, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    return {};
}

Status writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    return writeFileAtomically(path, [&bytes](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

Status writeJsonFile(const QString &path, const nlohmann::json &value, int indent)
{
    std::string text;
    try {
        text = value.dump(indent);
    } catch (const nlohmann::json::exception &error) {
        // A string that is not valid UTF-8 cannot be written as JSON; report it and leave the
        // file as it was rather than let the exception end the process.
        return Error{EINVAL, QStringLiteral("Could not write %1: %2").arg(path, QString::fromUtf8(error.what()))};
    }
    return writeFileAtomically(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace vellomar::platform

#include "platform/JsonFile.h"

#include "platform/AtomicWrite.h"
#include "platform/FaultInjection.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

Error writeFailure(int code, const QString &path)
{
    return Error::fromErrno(code, QStringLiteral("Could not write %1").arg(path));
}

// An unbuffered device over a file descriptor. Every write reaches the kernel at once, so a
// full disk or a file-size limit fails the write that hit it and keeps its errno; a buffered
// writer (QSaveFile) meets the error only while committing, where Qt 6.4 does not report it
// and renames the short file over the target.
class DescriptorWriter final : public QIODevice {
public:
    explicit DescriptorWriter(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] int failure() const { return m_error; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 written = 0;
        while (written < size) {
            const ssize_t put = ::write(m_fd, data + written, static_cast<size_t>(size - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return -1;
            }
            written += put;
        }
        return written;
    }

private:
    int m_fd;
    int m_error = 0;
};

// Builds the value as the library's own reader does, and stops reading at the first array or
// object that would nest deeper than the limit, before it is built. The reading itself keeps
// its stack on the heap; a callback given to nlohmann::json::parse could refuse deep values
// too, but it is handed a copy of every value read and makes reading many times slower.
class DepthBoundedReader {
public:
    using Json = nlohmann::json;
    explicit DepthBoundedReader(Json &result) : m_dom(result, false) {}

    [[nodiscard]] bool tooDeep() const { return m_tooDeep; }

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t &text) { return m_dom.number_float(value, text); }
    bool string(Json::string_t &value) { return m_dom.string(value); }
    bool binary(Json::binary_t &value) { return m_dom.binary(value); }
    bool key(Json::string_t &value) { return m_dom.key(value); }
    bool start_object(std::size_t size) { return deeper() && m_dom.start_object(size); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return deeper() && m_dom.start_array(size); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    template <typename Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error)
    {
        return m_dom.parse_error(position, token, error);
    }

private:
    bool deeper()
    {
        if (++m_depth <= kJsonDepthLimit)
            return true;
        m_tooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace

Result<nlohmann::json> parseJson(QByteArrayView text, const QString &what)
{
    nlohmann::json parsed;
    DepthBoundedReader reader(parsed);
    const bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.tooDeep()) {
        qWarning().noquote() << what << "is damaged: its arrays and objects nest more than" << kJsonDepthLimit
                             << "levels deep, so it is read as unreadable";
        return Error{EINVAL, QStringLiteral("%1 nests more than %2 levels deep").arg(what).arg(kJsonDepthLimit)};
    }
    if (!read)
        return Error{EINVAL, QStringLiteral("%1 is not valid JSON").arg(what)};
    return parsed;
}

Result<std::optional<nlohmann::json>> readJsonFile(const QString &path)
{
    const auto bytes = readFileBytes(path);
    if (!bytes.ok())
        return bytes.error();
    if (!bytes.value())
        return std::optional<nlohmann::json>{};
    auto parsed = parseJson(*bytes.value(), path);
    if (!parsed.ok())
        return parsed.error();
    return std::optional<nlohmann::json>{std::move(parsed).value()};
}

Result<std::optional<nlohmann::json>> readJsonFile(const QString &path, nlohmann::json::value_t expected)
{
    auto file = readJsonFile(path);
    if (!file.ok() || !file.value() || file.value()->type() == expected)
        return file;
    // The library's own names of the types: "array", "object", "string", "number", …
    const char *const found = file.value()->type_name();
    const char *const wanted = nlohmann::json(expected).type_name();
    return Error{EINVAL, QStringLiteral("%1 holds a JSON %2, not the %3 it should hold")
                             .arg(path, QString::fromLatin1(found), QString::fromLatin1(wanted))};
}

Status writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writeContent,
                           WriteDurability durability)
{
    const bool durable = durability == WriteDurability::durable;
    const QString folder = QFileInfo(path).absolutePath();
    // Asked for the target before anything exists on disk, as callers' tests expect; the
    // steps on the temporary file below have their own seam points.
    if (const int fault = injectedFailure(FileOperation::Write, path))
        return writeFailure(fault, path);
    if (!directoryExists(folder))
        if (Status made = makeDirectories(folder); !made)
            return made;
    // The temporary file lives in the target's folder so the final rename stays on one file
    // system and replaces the target in one step. Its name (".manifest.json.vellomar-write-…")
    // says whose it is and marks it as ours for the clean-up of leftovers after a crash.
    const QString tempPath = folder + QStringLiteral("/.") + QFileInfo(path).fileName()
        + QStringLiteral(".vellomar-write-") + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray temp = encoded(tempPath);

    if (const int fault = injectedFailure(FileOperation::Open, tempPath))
        return writeFailure(fault, path);
    // A replaced file keeps its permissions; a new one gets the usual mode under the umask.
    struct stat target {};
    const bool replacing = ::stat(encoded(path).constData(), &target) == 0;
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeFailure(errno, path);

    auto abandon = [&](int code) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return writeFailure(code ? code : EIO, path);
    };

    if (replacing && ::fchmod(fd, target.st_mode & 07777) != 0)
        return abandon(errno);
    if (const int fault = injectedFailure(FileOperation::Write, tempPath))
        return abandon(fault);
    {
        DescriptorWriter writer(fd);
        if (!writeContent(writer))
            return abandon(writer.failure());
    }
    // The content must be on disk before the name points at it, or a crash could leave an
    // empty manifest under the real name.
    if (durable) {
        if (const int fault = injectedFailure(FileOperation::Sync, tempPath))
            return abandon(fault);
        if (::fsync(fd) != 0)
            return abandon(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return writeFailure(error, path);
    }

    int error = injectedFailure(FileOperation::Rename, tempPath);
    if (!error && ::rename(temp.constData(), encoded(path).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        return writeFailure(error, path);
    }
    // Make the new name durable.
    const int folderFd = durable ? ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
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

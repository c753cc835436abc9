#include "core/scan/ScanIndex.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace vellomar::core {
namespace {

constexpr double kSameTimeTolerance = 0.001;

bool sameVersion(const ScanIndex::Entry &entry, int64_t byteSize, double seconds)
{
    return entry.byteSize == byteSize && std::abs(entry.modifiedAt - seconds) < kSameTimeTolerance;
}

// Builds entries straight from the parser's events: a DOM of a large index would cost several
// times the memory of the entries themselves, at the moment a scan starts.
class EntryReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    QHash<QString, ScanIndex::Entry> entries;

    bool null() override
    {
        if (m_depth != 2)
            return m_depth > 2;
        // null means absent for the optional keys, and is no value for the required ones.
        return m_key == Key::contentHash || m_key == Key::perceptualHash;
    }
    bool boolean(bool) override { return m_depth > 2 || (m_depth == 2 && m_key == Key::other); }
    bool number_integer(number_integer_t value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::byteSize: m_entry.byteSize = value; m_has |= kByteSize; return true;
        case Key::modifiedAt: m_entry.modifiedAt = static_cast<double>(value); m_has |= kModifiedAt; return true;
        case Key::perceptualHash:
            if (value < 0)
                return false;
            m_entry.perceptualHash = static_cast<uint64_t>(value);
            return true;
        case Key::other: return true;
        default: return false;
        }
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::byteSize:
            if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return false;
            m_entry.byteSize = static_cast<int64_t>(value);
            m_has |= kByteSize;
            return true;
        case Key::modifiedAt: m_entry.modifiedAt = static_cast<double>(value); m_has |= kModifiedAt; return true;
        // Kept as the unsigned 64-bit value it is: hashes at or above 2^63 survive exactly.
        case Key::perceptualHash: m_entry.perceptualHash = value; return true;
        case Key::other: return true;
        default: return false;
        }
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::modifiedAt: m_entry.modifiedAt = value; m_has |= kModifiedAt; return true;
        case Key::byteSize:
            if (value != std::floor(value) || std::abs(value) > 9.0e15)
                return false;
            m_entry.byteSize = static_cast<int64_t>(value);
            m_has |= kByteSize;
            return true;
        case Key::other: return true;
        default: return false;
        }
    }
    bool string(string_t &value) override
    {
        if (m_depth != 2)
            return m_depth > 2;
        switch (m_key) {
        case Key::path:
            m_entry.path = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            m_has |= kPath;
            return true;
        case Key::contentHash:
            m_entry.contentHash = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            return true;
        case Key::other: return true;
        default: return false;
        }
    }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            return false; // the top level must be an array
        if (m_depth == 2) {
            m_entry = {};
            m_has = 0;
        }
        return m_depth != 2 || m_sawArray;
    }
    bool key(string_t &name) override
    {
        if (m_depth != 2)
            return true;
        if (name == "path") m_key = Key::path;
        else if (name == "byteSize") m_key = Key::byteSize;
        else if (name == "modifiedAt") m_key = Key::modifiedAt;
        else if (name == "contentHash") m_key = Key::contentHash;
        else if (name == "perceptualHash") m_key = Key::perceptualHash;
        else m_key = Key::other;
        return true;
    }
    bool end_object() override
    {
        if (m_depth == 2) {
            if (m_has != (kPath | kByteSize | kModifiedAt))
                return false;
            // A path named twice keeps its last entry.
            const QString path = m_entry.path;
            entries.insert(path, std::move(m_entry));
        }
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++m_depth;
        if (m_depth == 1)
            m_sawArray = true;
        // An array where an entry belongs is no entry.
        return m_depth != 2;
    }
    bool end_array() override
    {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    enum class Key { path, byteSize, modifiedAt, contentHash, perceptualHash, other };
    static constexpr int kPath = 1, kByteSize = 2, kModifiedAt = 4;
    int m_depth = 0;
    bool m_sawArray = false;
    Key m_key = Key::other;
    int m_has = 0;
    ScanIndex::Entry m_entry;
};

std::optional<QHash<QString, ScanIndex::Entry>> readEntries(const QString &filePath)
{
    if (platform::injectedFailure(platform::FileOperation::Open, filePath) != 0)
        return std::nullopt;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (platform::injectedFailure(platform::FileOperation::Read, filePath) != 0)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    EntryReader reader;
    const bool parsed = nlohmann::json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader,
                                                  nlohmann::json::input_format_t::json, true);
    if (!parsed)
        return std::nullopt;
    return std::move(reader.entries);
}

void appendJsonString(std::string &out, const QString &text)
{
    out += nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Written by hand rather than through a DOM, to keep the save's memory near the file's size.
QByteArray encodeEntries(const QHash<QString, ScanIndex::Entry> &entries)
{
    std::string out;
    out.reserve(static_cast<size_t>(entries.size()) * 200 + 2);
    out += '[';
    bool first = true;
    for (const ScanIndex::Entry &entry : entries) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"path\":";
        appendJsonString(out, entry.path);
        out += ",\"byteSize\":";
        out += std::to_string(entry.byteSize);
        out += ",\"modifiedAt\":";
        out += nlohmann::json(entry.modifiedAt).dump();
        if (entry.contentHash) {
            out += ",\"contentHash\":";
            appendJsonString(out, *entry.contentHash);
        }
        if (entry.perceptualHash) {
            out += ",\"perceptualHash\":";
            out += std::to_string(*entry.perceptualHash);
        }
        out += '}';
    }
    out += ']';
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace

ScanIndex::ScanIndex(std::optional<QString> filePath)
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("ScanIndex"));
    if (filePath) {
        m_filePath = *filePath;
    } else {
        const QString folder = platform::supportDirectory();
        QDir().mkpath(folder);
        m_filePath = folder + QStringLiteral("/scan-index.json");
    }
}

ScanIndex::~ScanIndex()
{
    m_worker.waitForDone();
}

double ScanIndex::referenceSeconds(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return 0;
    return static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0;
}

void ScanIndex::load()
{
    QMutexLocker lock(&m_lock);
    if (!QFileInfo::exists(m_filePath)) {
        m_entries.clear();
        return;
    }
    auto entries = readEntries(m_filePath);
    if (!entries) {
        m_entries.clear();
        return;
    }
    m_entries = std::move(*entries);
    m_dirty = false;
}

std::optional<ScanIndex::Entry> ScanIndex::lookupLocked(const QString &path, int64_t byteSize, double seconds) const
{
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || !sameVersion(*it, byteSize, seconds))
        return std::nullopt;
    return *it;
}

std::optional<ScanIndex::Entry> ScanIndex::lookup(const QString &path, int64_t byteSize,
                                                  const std::optional<QDateTime> &modifiedAt) const
{
    QMutexLocker lock(&m_lock);
    return lookupLocked(path, byteSize, referenceSeconds(modifiedAt));
}

std::vector<std::optional<ScanIndex::Entry>> ScanIndex::lookupAll(const std::vector<Key> &keys) const
{
    std::vector<std::optional<Entry>> answers;
    answers.reserve(keys.size());
    QMutexLocker lock(&m_lock);
    for (const Key &key : keys)
        answers.push_back(lookupLocked(key.path, key.byteSize, referenceSeconds(key.modifiedAt)));
    return answers;
}

void ScanIndex::record(const QString &path, int64_t byteSize, const std::optional<QDateTime> &modifiedAt,
                       const std::optional<QString> &contentHash, const std::optional<uint64_t> &perceptualHash)
{
    const double seconds = referenceSeconds(modifiedAt);
    QMutexLocker lock(&m_lock);
    Entry entry;
    if (auto same = lookupLocked(path, byteSize, seconds))
        entry = std::move(*same);
    entry.path = path;
    entry.byteSize = byteSize;
    entry.modifiedAt = seconds;
    if (contentHash)
        entry.contentHash = contentHash;
    if (perceptualHash)
        entry.perceptualHash = perceptualHash;
    m_entries.insert(path, std::move(entry));
    m_dirty = true;
}

void ScanIndex::saveLocked()
{
    const QByteArray bytes = encodeEntries(m_entries);
    // A failed write is dropped on purpose: a lost index only costs hashing time.
    (void)platform::writeFileAtomically(m_filePath, bytes);
    m_dirty = false;
}

void ScanIndex::saveIfDirty()
{
    QMutexLocker lock(&m_lock);
    if (m_dirty)
        saveLocked();
}

int ScanIndex::prune()
{
    QMutexLocker lock(&m_lock);
    QStringList gone;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (!QFileInfo::exists(it.key()))
            gone.append(it.key());
    if (gone.isEmpty())
        return 0;
    for (const QString &path : std::as_const(gone))
        m_entries.remove(path);
    m_dirty = true;
    saveLocked();
    return static_cast<int>(gone.size());
}

void ScanIndex::clear()
{
    QMutexLocker lock(&m_lock);
    m_entries.clear();
    m_dirty = true;
    saveLocked();
    if (platform::injectedFailure(platform::FileOperation::Remove, m_filePath) == 0)
        QFile::remove(m_filePath);
    m_dirty = false;
}

int ScanIndex::count() const
{
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_entries.size());
}

QFuture<void> ScanIndex::loadAsync()
{
    return QtConcurrent::run(&m_worker, [this] { load(); });
}

QFuture<int> ScanIndex::pruneAsync()
{
    return QtConcurrent::run(&m_worker, [this] { return prune(); });
}

QFuture<void> ScanIndex::clearAsync()
{
    return QtConcurrent::run(&m_worker, [this] { clear(); });
}

QFuture<int> ScanIndex::countAsync()
{
    return QtConcurrent::run(&m_worker, [this] { return count(); });
}

} // namespace vellomar::core

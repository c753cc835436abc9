#pragma once

#include "platform/Error.h"
#include "platform/JsonFile.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QObject;

namespace vellomar::platform {

// The preferences store: $XDG_CONFIG_HOME/Vellomar/<suite>.conf when VELLOMAR_TEST_SUITE
// names a valid suite, else $XDG_CONFIG_HOME/Vellomar/Vellomar.conf. Each call opens a new
// QSettings on that file; QSettings objects on one file share their data within the
// process, so a fresh object per thread is safe.
[[nodiscard]] std::unique_ptr<QSettings> openAppUserDefaults();

// The standard store, whatever the suite.
[[nodiscard]] std::unique_ptr<QSettings> openStandardUserDefaults();

// Which of the two stores above a preference lives in.
enum class PreferenceStore { app, standard };

[[nodiscard]] std::unique_ptr<QSettings> openPreferenceStore(PreferenceStore store);

// Sets (or, with no value, removes) `key` in `store` and writes the file at once. The status
// is read after the write, and what reached the disk is read back: a full disk or an
// unwritable folder fails with its reason, and a write the fault seam fails (Write on the
// preferences file) changes nothing. A file cut short by a full disk is written whole again
// by the next write that succeeds, since the store keeps every value in memory.
[[nodiscard]] Status storePreference(PreferenceStore store, const QString &key, const std::optional<QVariant> &value);
// The failure of a write whose value cannot be encoded for the store (EILSEQ).
[[nodiscard]] Error unencodablePreference(const QString &key);

// The same write made on the preferences' own worker, in the order asked, so the window never
// waits for the file's sync (two syncs of the disk each time: the store's lock and its file).
// Until it is made, every read of the key in this process (Preference::read and isStored,
// readPreference) gives the value asked for, so what a window shows from it changes at once.
// `failed`, when given, hears why the write could not be made, on `context`'s thread (dropped
// when `context` is gone). The file is the store's as it is named now. Any thread.
void storePreferenceSoon(PreferenceStore store, const QString &key, const std::optional<QVariant> &value,
                         QObject *context = nullptr, std::function<void(const Error &)> failed = {});
// Waits until every write asked of storePreferenceSoon so far is made: at quit, and before
// anything that rewrites the store whole.
void finishPreferenceWrites();
// `failed` for several writes asked together: only the first failure is told, so a store that
// cannot be written is said once, not once for each of its keys.
[[nodiscard]] std::function<void(const Error &)> firstFailureOnly(std::function<void(const Error &)> failed);

// `key` as `settings` holds it, or as a write on the preferences' worker will leave it.
[[nodiscard]] QVariant readPreference(const QSettings &settings, const QString &key);
[[nodiscard]] bool isPreferenceStored(const QSettings &settings, const QString &key);
// The same without opening the store while writes to it are pending.
[[nodiscard]] QVariant readPreference(PreferenceStore store, const QString &key);
[[nodiscard]] bool isPreferenceStored(PreferenceStore store, const QString &key);
// `key` as the store's file on disk holds it now (none when the file or the key is absent),
// past this process's copy of the store: Qt keeps a value whose write failed (a full disk, a
// read-only folder) in that copy as if it were stored, and every read of the store answers from
// it until the process ends. For what must be known to last beyond a restart. Any thread.
[[nodiscard]] Result<std::optional<QVariant>> readPreferenceOnDisk(PreferenceStore store, const QString &key);

// One preference: its key as stored, the value it reads as when absent or unreadable as a T,
// and its store. Declared once per area; reads and writes of the key go through it.
// T is bool, int, qint64, double, QString, QStringList, QByteArray or nlohmann::json (kept
// as the JSON text's bytes, so a map keyed by paths stays one value: "/" in a key would split
// groups; read by parseJson, so a damaged or too deeply nested one reads as the fallback).
template <typename T>
class Preference {
public:
    Preference(QString key, T fallback, PreferenceStore store = PreferenceStore::app)
        : m_key(std::move(key)), m_fallback(std::move(fallback)), m_store(store)
    {
    }

    [[nodiscard]] const QString &key() const { return m_key; }
    [[nodiscard]] bool isStored() const { return isPreferenceStored(m_store, m_key); }
    [[nodiscard]] T read() const { return decode(readPreference(m_store, m_key)); }
    // From a store already open, for reading several preferences at once.
    [[nodiscard]] T read(const QSettings &settings) const { return decode(readPreference(settings, m_key)); }
    // As the file on disk holds it now (readPreferenceOnDisk); the fallback when it is absent.
    [[nodiscard]] Result<T> readOnDisk() const
    {
        Result<std::optional<QVariant>> stored = readPreferenceOnDisk(m_store, m_key);
        if (!stored.ok())
            return stored.error();
        return decode(stored.value().value_or(QVariant()));
    }

    // A JSON value that cannot be encoded (a string that is not UTF-8) is not written, so the
    // stored value is never replaced by a broken one; the write fails with EILSEQ, since the
    // value asked for is not what the store keeps.
    [[nodiscard]] Status write(const T &value) const
    {
        const std::optional<QVariant> stored = encode(value);
        return stored ? storePreference(m_store, m_key, stored) : Status{unencodablePreference(m_key)};
    }
    // Takes the key out of the store.
    [[nodiscard]] Status erase() const { return storePreference(m_store, m_key, std::nullopt); }

    // write() made on the preferences' worker (storePreferenceSoon), for the window's thread.
    // A value that cannot be encoded is not written and `failed` hears so at once.
    void writeSoon(const T &value, QObject *context = nullptr, std::function<void(const Error &)> failed = {}) const
    {
        if (const std::optional<QVariant> stored = encode(value))
            storePreferenceSoon(m_store, m_key, stored, context, std::move(failed));
        else if (failed)
            failed(unencodablePreference(m_key));
    }
    // erase() made on the preferences' worker.
    void eraseSoon(QObject *context = nullptr, std::function<void(const Error &)> failed = {}) const
    {
        storePreferenceSoon(m_store, m_key, std::nullopt, context, std::move(failed));
    }

private:
    T decode(const QVariant &stored) const
    {
        if (!stored.isValid())
            return m_fallback;
        if constexpr (std::is_same_v<T, bool>) {
            return stored.toBool();
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, qint64> || std::is_same_v<T, double>) {
            bool ok = false;
            T number{};
            if constexpr (std::is_same_v<T, int>)
                number = stored.toInt(&ok);
            else if constexpr (std::is_same_v<T, qint64>)
                number = stored.toLongLong(&ok);
            else
                number = stored.toDouble(&ok);
            return ok ? number : m_fallback;
        } else if constexpr (std::is_same_v<T, QString>) {
            return stored.toString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
            return stored.toStringList();
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return stored.toByteArray();
        } else {
            static_assert(std::is_same_v<T, nlohmann::json>, "a preference holds a type QSettings or JSON can store");
            // Moved out, never copied: a copy recurses once per level of the value.
            Result<nlohmann::json> parsed = parseJson(stored.toByteArray(), QStringLiteral("The preference “%1”").arg(m_key));
            if (!parsed.ok())
                return m_fallback;
            return std::move(parsed).value();
        }
    }

    static std::optional<QVariant> encode(const T &value)
    {
        if constexpr (std::is_same_v<T, nlohmann::json>) {
            std::string text;
            try {
                text = value.dump();
            } catch (const nlohmann::json::exception &) {
                return std::nullopt;
            }
            return QVariant(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
        } else {
            return QVariant::fromValue(value);
        }
    }

    QString m_key;
    T m_fallback;
    PreferenceStore m_store;
};

// A JSON value that lives in a file of its own (`path`), where an earlier version kept it in
// the preference `formerKey`: from the file, or from the preference while there is no file.
// The owner writes the file, then removes the preference (Preference::erase) when
// `formerKeyStored`. A file that cannot be read or is damaged, or whose value is not of the
// `expected` type, is read past (the log says so): the value is the preference's, or null
// without one.
struct MovedPreference {
    nlohmann::json value;
    bool formerKeyStored = false;
};
[[nodiscard]] MovedPreference readMovedPreference(const QString &path, const QString &formerKey,
                                                  nlohmann::json::value_t expected);

} // namespace vellomar::platform

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <cstdint>

namespace vellomar::platform {

// The fields of one journal entry ("COREDUMP_COMM" → bytes), plus "__REALTIME_TIMESTAMP"
// (microseconds since 1970, decimal) of when it was logged.
using JournalFields = QHash<QByteArray, QByteArray>;

// systemd-coredump's records of the user `uid` logged since `since`, oldest first, at most
// `limit`. Only libsystemd reads the journal. Nothing (and no error) without a journal, when it
// cannot be opened, or when it holds no such records. Any thread; blocks while reading.
[[nodiscard]] QList<JournalFields> readCoredumpJournal(uint32_t uid, const QDateTime &since, int limit = 500);

} // namespace vellomar::platform

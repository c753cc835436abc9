/*
 * Narrows the local journal to one user's coredump messages, seeks to the start time and copies
 * each entry's fields into hashes that outlive the journal handle.
 */
#include "platform/CoredumpJournal.h"

#include <algorithm>

#include <systemd/sd-journal.h>
#include <systemd/sd-messages.h>

namespace vellomar::platform {

QList<JournalFields> readCoredumpJournal(uint32_t uid, const QDateTime &since, int limit)
{
    QList<JournalFields> records;
    sd_journal *journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0 || !journal)
        return records;
    // Matches on different fields are combined with AND: coredump messages of this user.
    const QByteArray messageMatch = QByteArrayLiteral("MESSAGE_ID=") + SD_MESSAGE_COREDUMP_STR;
    const QByteArray uidMatch = "COREDUMP_UID=" + QByteArray::number(uid);
    // A size of 0 has libsystemd measure the match text itself. A moment before 1970 is clamped to
    // 0, since the unsigned cast would turn it into a huge one; 1,500 ms seeks to 1,500,000 µs.
    if (sd_journal_add_match(journal, messageMatch.constData(), 0) < 0
        || sd_journal_add_match(journal, uidMatch.constData(), 0) < 0
        || sd_journal_seek_realtime_usec(journal, static_cast<uint64_t>(std::max<qint64>(0, since.toMSecsSinceEpoch())) * 1000) < 0) {
        sd_journal_close(journal);
        return records;
    }
    // A read error ends the loop as the journal's end does, keeping the records gathered so far.
    while (records.size() < limit && sd_journal_next(journal) > 0) {
        JournalFields fields;
        const void *data = nullptr;
        size_t length = 0;
        sd_journal_restart_data(journal);
        while (sd_journal_enumerate_data(journal, &data, &length) > 0) {
            // Copied at once, as libsystemd's pointer holds only until the next enumerate call.
            // The split is at the first '=', so a value may contain more.
            const QByteArray field(static_cast<const char *>(data), static_cast<qsizetype>(length));
            const qsizetype equals = field.indexOf('=');
            if (equals > 0)
                fields.insert(field.left(equals), field.mid(equals + 1));
        }
        uint64_t realtime = 0;
        if (sd_journal_get_realtime_usec(journal, &realtime) >= 0)
            fields.insert(QByteArrayLiteral("__REALTIME_TIMESTAMP"), QByteArray::number(static_cast<qulonglong>(realtime)));
        records.append(fields);
    }
    sd_journal_close(journal);
    return records;
}

} // namespace vellomar::platform

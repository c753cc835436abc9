#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>


// The JSON forms of the rules document ("file-rules.json" and exports), the activity log
// ("file-rules-log.json") and the trust settings ("fileRules.trustSettings"). Writers produce
// compact UTF-8 with every field; readers accept any key order, ignore unknown keys, read
// null as absent and accept "\/". Any failure fails the whole read: no partial value is made.
// Pure functions, safe on any thread.
namespace vellomar::filerules {

// Why a read failed: the key path of the failing value ("rules[0].action.type") and what was
// wrong with it ("Unknown FileRuleCondition", the unknown action type, …). Not for users.
struct DecodeError {
    QString codingPath;
    QString description;
};

template <typename T>
using Decoded = platform::Result<T, DecodeError>;

[[nodiscard]] QByteArray encodeDocument(const FileRulesDocument &document);
[[nodiscard]] Decoded<FileRulesDocument> decodeDocument(const QByteArray &json);
// A bare JSON array of rules (the form a document is retried as when it fails).
[[nodiscard]] Decoded<QList<FileRule>> decodeRuleList(const QByteArray &json);

// The log is written in the order given (newest first).
[[nodiscard]] QByteArray encodeActivityLog(const QList<FileRuleActivityEntry> &entries);
[[nodiscard]] Decoded<QList<FileRuleActivityEntry>> decodeActivityLog(const QByteArray &json);

[[nodiscard]] QByteArray encodeTrustSettings(const FileRulesTrustSettings &settings);
[[nodiscard]] Decoded<FileRulesTrustSettings> decodeTrustSettings(const QByteArray &json);

} // namespace vellomar::filerules

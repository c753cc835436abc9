/*
 * Turns a quarantine source into its stored text and back; the way back compares with rawValue, so
 * both directions share one spelling.
 */
#include "core/QuarantineRecord.h"

namespace vellomar::core {

QString rawValue(QuarantineSource source)
{
    switch (source) {
    case QuarantineSource::duplicates: return QStringLiteral("duplicates");
    case QuarantineSource::rules: return QStringLiteral("rules");
    case QuarantineSource::compressed: return QStringLiteral("compressed");
    }
    return QStringLiteral("duplicates");
}

std::optional<QuarantineSource> quarantineSourceFromRawValue(const QString &text)
{
    // A source missing from this list would have its text read back as none.
    for (QuarantineSource source : {QuarantineSource::duplicates, QuarantineSource::rules, QuarantineSource::compressed})
        if (rawValue(source) == text)
            return source;
    return std::nullopt;
}

} // namespace vellomar::core

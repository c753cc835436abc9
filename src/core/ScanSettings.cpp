/*
 * Decides which kinds a scan takes in and how many files it hashes at once, and converts both
 * settings to and from their stored form. Reading back is strict: anything unknown or incomplete
 * gives none, and the choice of a default is left to the caller.
 */
#include "core/ScanSettings.h"

#include <QThread>

#include <sched.h>

#include <algorithm>

namespace vellomar::core {
namespace {
constexpr const char *kScopeKeys[] = {"photos", "videos", "audio", "documents", "code", "allFiles"};
}

bool ScanScope::includes(MediaKind kind) const
{
    // Tested first because it overrules the single switches and is the only way to include the
    // kind "other".
    if (allFiles)
        return true;
    switch (kind) {
    case MediaKind::photo: return photos;
    case MediaKind::video: return videos;
    case MediaKind::audio: return audio;
    case MediaKind::document: return documents;
    case MediaKind::code: return code;
    case MediaKind::other: return false;
    }
    return false;
}

nlohmann::json ScanScope::toJson() const
{
    return nlohmann::json{{"photos", photos}, {"videos", videos},       {"audio", audio},
                          {"documents", documents}, {"code", code}, {"allFiles", allFiles}};
}

std::optional<ScanScope> ScanScope::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    // All keys are checked before any is read, so the reads below can neither miss a key nor throw
    // on a wrong type. Extra keys are ignored.
    for (const char *key : kScopeKeys) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean())
            return std::nullopt;
    }
    ScanScope scope;
    scope.photos = json["photos"].get<bool>();
    scope.videos = json["videos"].get<bool>();
    scope.audio = json["audio"].get<bool>();
    scope.documents = json["documents"].get<bool>();
    scope.code = json["code"].get<bool>();
    scope.allFiles = json["allFiles"].get<bool>();
    return scope;
}

QString rawValue(ScanSpeed speed)
{
    switch (speed) {
    case ScanSpeed::efficient: return QStringLiteral("efficient");
    case ScanSpeed::balanced: return QStringLiteral("balanced");
    case ScanSpeed::fast: return QStringLiteral("fast");
    }
    return QStringLiteral("balanced");
}

std::optional<ScanSpeed> scanSpeedFromRawValue(const QString &text)
{
    for (ScanSpeed speed : {ScanSpeed::efficient, ScanSpeed::balanced, ScanSpeed::fast})
        if (rawValue(speed) == text)
            return speed;
    return std::nullopt;
}

int hashingWidth(ScanSpeed speed, int processorCount)
{
    const int n = processorCount;
    // A count of zero or less is treated as one processor, so the fast width never falls below 1.
    const int c = n >= 2 ? n : 1;
    switch (speed) {
    case ScanSpeed::efficient: return 1;
    // Half the processors, held between 2 and 4: 4 processors give 2, 6 give 3, 12 give 4.
    case ScanSpeed::balanced: return n < 6 ? 2 : std::min(c / 2, 4);
    case ScanSpeed::fast: return std::min(c, 8);
    }
    return 1;
}

int hashingWidth(ScanSpeed speed)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int active = QThread::idealThreadCount();
    // The affinity mask counts only the processors this thread may run on; if it can't be read,
    // Qt's count stands.
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        active = CPU_COUNT(&set);
    return hashingWidth(speed, active);
}

} // namespace vellomar::core

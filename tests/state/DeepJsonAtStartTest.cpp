// A JSON preference nested 100,000 levels deep ended the application with SIGSEGV at every
// start: the value was copied, once per level, until the stack ran out. Every JSON text read
// at start is refused past a bounded depth, while it is read: its reader falls back as for any
// damage, and the log says which text it was.
#include "AppStateTestSupport.h"

#include "compress/CompressionSettings.h"
#include "compress/StagedResultJournal.h"
#include "core/files/FolderAccess.h"
#include "core/files/GateJournal.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRulesStore.h"
#include "filerules/HeldBackFiles.h"
#include "filerules/OwnWrites.h"
#include "platform/AppPaths.h"
#include "platform/JsonFile.h"
#include "stability/StabilityHistoryStore.h"
#include "state/AppPreferences.h"
#include "state/ErrorQueue.h"
#include "state/RestoredCopies.h"

#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace vellomar::testing {
namespace {

// The warnings logged from any thread while it lives.
class LoggedWarnings final {
public:
    LoggedWarnings() { s_previous = qInstallMessageHandler(&LoggedWarnings::handle); }
    ~LoggedWarnings()
    {
        qInstallMessageHandler(s_previous);
        const QMutexLocker lock(&s_mutex);
        s_lines.clear();
    }
    Q_DISABLE_COPY_MOVE(LoggedWarnings)

    [[nodiscard]] QString text() const
    {
        const QMutexLocker lock(&s_mutex);
        return s_lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            const QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        if (s_previous && type != QtWarningMsg)
            s_previous(type, context, message);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

QByteArray nestedObjects(int depth)
{
    QByteArray text;
    text.reserve(qsizetype(depth) * 6 + 1);
    for (int level = 0; level < depth; ++level)
        text += "{\"a\":";
    return text + '0' + QByteArray(depth, '}');
}

// A preference as its bytes, the way JSON preferences are stored.
void storeRaw(const QString &key, const QByteArray &bytes)
{
    ASSERT_TRUE(platform::Preference<QByteArray>(key, QByteArray()).write(bytes).ok()) << key.toStdString();
}

// Where a JSON text is read at start: how to put one there, and whether its reader then fell
// back as from damage (read as empty or as the defaults).
struct JsonPlace {
    const char *name;
    std::function<void(const QByteArray &)> put;
    std::function<bool()> readAsDamaged;
};

std::function<void(const QByteArray &)> intoFile(const QString &path)
{
    return [path](const QByteArray &bytes) { writeFile(path, bytes); };
}

std::function<void(const QByteArray &)> intoPreference(const QString &key)
{
    return [key](const QByteArray &bytes) { storeRaw(key, bytes); };
}

QString restoredCopiesPath() { return platform::supportDirectory() + QLatin1Char('/') + app::RestoredCopies::kFileName; }

// Whether the memory of restored files came up empty: a scanned file it would name stays listed.
bool restoredCopiesReadAsEmpty()
{
    const app::RestoredCopies copies;
    core::MediaItem item;
    item.identity.device = 7;
    item.identity.inode = 8;
    item.identity.byteSize = 1;
    return copies.withoutRestored({item}).size() == 1;
}

// The memories the application keeps as JSON lists, each in its file or, as an earlier version
// kept it, in a preference.
QList<JsonPlace> memoryPlaces()
{
    return {
        {"the rules' restored files, as an earlier version kept them",
         intoPreference(filerules::HeldBackFiles::kFormerRestoredKey),
         [] { return filerules::HeldBackFiles().restoredPaths().isEmpty(); }},
        {"the rules' own writes, as an earlier version kept them", intoPreference(filerules::OwnWrites::kFormerPreferenceKey),
         [] { return filerules::HeldBackFiles().writes()->size() == 0; }},
        {"the rules' restored files", intoFile(filerules::HeldBackFiles::restoredFilePath()),
         [] { return filerules::HeldBackFiles().restoredPaths().isEmpty(); }},
        {"the rules' own writes", intoFile(filerules::OwnWrites::filePath()),
         [] { return filerules::HeldBackFiles().writes()->size() == 0; }},
        {"the files restored from the Quarantine", intoFile(restoredCopiesPath()), restoredCopiesReadAsEmpty},
    };
}

class DeepJsonAtStart : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        forgetEverything();
    }
    void forgetEverything()
    {
        auto defaults = platform::openAppUserDefaults();
        defaults->clear();
        defaults->sync();
        QDir(platform::supportDirectory()).removeRecursively();
        QFile::remove(manifestPath());
    }
};

TEST_F(DeepJsonAtStart, EveryJsonReadAtStartFallsBackFromDeepNestingAndSaysSo)
{
    const filerules::FileRulePaths rulesPaths{userFolder + QStringLiteral("/Downloads"), userFolder, userFolder, userFolder};
    const auto file = intoFile;
    const auto preference = intoPreference;
    QList<JsonPlace> places = memoryPlaces();
    places += QList<JsonPlace>{
        {"the scan scope preference", preference(QStringLiteral("scanScope")),
         [] {
             app::ErrorQueue errors;
             return app::AppPreferences({}, errors).scanScope() == core::ScanScope{};
         }},
        {"Compress's settings preference", preference(QStringLiteral("compressionSettings")),
         [] { return compress::CompressionSettings::load() == compress::CompressionSettings{}; }},
        {"the folder grants preference", preference(core::FolderAccess::kPreferenceKey),
         [] { return core::FolderAccess::storedBookmarks().isEmpty(); }},
        {"the rules' safety settings preference", preference(QStringLiteral("fileRules.trustSettings")),
         [] { return filerules::loadTrust() == filerules::FileRulesTrustSettings{}; }},
        {"manifest.json", file(manifestPath()),
         [this] { return !core::QuarantineManifest::read(manifestPath()).ok(); }},
        {"the gate's journal", file(core::GateJournal().path()), [] { return !core::GateJournal().steps().ok(); }},
        {"Compress's journal", file(compress::StagedResultJournal::defaultPath()),
         [] { return !compress::StagedResultJournal::read(compress::StagedResultJournal::defaultPath()).ok(); }},
        {"the rules file", file(filerules::rulesDocumentPath()),
         [&rulesPaths] {
             const auto loaded = filerules::loadRulesDocument(filerules::rulesDocumentPath(), rulesPaths,
                                                              QDateTime::currentDateTime());
             return !loaded.setAsidePath.isEmpty() && !loaded.document.rules.isEmpty();
         }},
        {"the rules' activity log", file(filerules::activityLogPath()),
         [] { return filerules::readActivityLog(filerules::activityLogPath()).isEmpty(); }},
        {"the stability monitor's settings", file(stability::StabilityHistoryStore::prefsPath()),
         [] { return !stability::StabilityHistoryStore::loadPrefs().has_value(); }},
    };
    const struct Text {
        const char *name;
        QByteArray bytes;
    } texts[] = {
        {"arrays 100,000 deep", nestedArrays(100000)},
        {"objects 100,000 deep", nestedObjects(100000)},
        {"arrays 1,000,000 deep", nestedArrays(1000000)},
        {"objects 1,000,000 deep", nestedObjects(1000000)},
    };
    const QString said = QStringLiteral("more than %1 levels deep").arg(platform::kJsonDepthLimit);
    for (const JsonPlace &place : places) {
        for (const Text &text : texts) {
            SCOPED_TRACE(std::string(place.name) + ", " + text.name);
            forgetEverything();
            place.put(text.bytes);
            const LoggedWarnings log;
            EXPECT_TRUE(place.readAsDamaged());
            EXPECT_TRUE(log.text().contains(said)) << log.text().left(400).toStdString();
        }
    }

    // And the application starts with all of them at once.
    forgetEverything();
    for (const JsonPlace &place : places)
        place.put(nestedObjects(1000000));
    const LoggedWarnings log;
    makeState();
    EXPECT_TRUE(log.text().contains(said));
}

// A memory file holding a JSON value of another type than its list (an object, a text) was
// read as empty without a word: it is damage like any other, and the log says so.
TEST_F(DeepJsonAtStart, AMemoryOfTheWrongJsonTypeIsReadAsEmptyAndSaysSo)
{
    const struct Text {
        QByteArray bytes;
        const char *said;
    } texts[] = {
        {"{}", "a JSON object"},
        {R"({"path": "/a", "ruleID": "x"})", "a JSON object"},
        {R"("a list")", "a JSON string"},
    };
    for (const JsonPlace &place : memoryPlaces()) {
        for (const Text &text : texts) {
            SCOPED_TRACE(std::string(place.name) + ", " + text.bytes.toStdString());
            forgetEverything();
            place.put(text.bytes);
            const LoggedWarnings log;
            EXPECT_TRUE(place.readAsDamaged());
            EXPECT_TRUE(log.text().contains(QString::fromLatin1(text.said)) && log.text().contains("not the array"))
                << log.text().left(400).toStdString();
        }
    }
}

} // namespace
} // namespace vellomar::testing

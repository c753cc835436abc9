/*
 * Checks what a starting AppState takes from stored preferences, launch arguments, the quarantine
 * manifest and the scan index, and what it writes back. Tests put their inputs in place first and
 * then call makeState(), which returns after initialStateLoaded has arrived, so the getters can be
 * read at once. Preference checks go past the getters to the store itself, because a value in
 * force for the session may differ from the stored one. A test that needs a second start resets
 * the fixture's state before making another.
 */
#include "AppStateTestSupport.h"

#include "core/scan/ScanIndex.h"
#include "platform/AppPaths.h"

namespace vellomar::testing {
namespace {

using app::AppSection;

class AppStateSettingsTest : public AppStateFixture {};

TEST_F(AppStateSettingsTest, FirstStartWritesOnlyAutoCleanExact)
{
    auto &appState = makeState();
    EXPECT_TRUE(appState.autoCleanExact());
    EXPECT_EQ(appState.scanSpeed(), core::ScanSpeed::balanced);
    EXPECT_EQ(appState.scanScope(), core::ScanScope{});

    auto defaults = platform::openAppUserDefaults();
    defaults->sync();
    // SetUp cleared the store, so a key found here was written by this start. Comparing the whole
    // list makes a stored default for speed or scope fail too.
    EXPECT_EQ(defaults->allKeys(), QStringList{QStringLiteral("autoCleanExact")});
    EXPECT_TRUE(defaults->value(QStringLiteral("autoCleanExact")).toBool());
}

TEST_F(AppStateSettingsTest, UnusableStoredValuesFallBackWithoutBeingRewritten)
{
    {
        auto defaults = platform::openAppUserDefaults();
        // False is the opposite of what a first start gives, so reading it back shows that a
        // usable value still counts beside two unusable ones.
        defaults->setValue(QStringLiteral("autoCleanExact"), false);
        defaults->setValue(QStringLiteral("scanSpeed"), QStringLiteral("turbo"));
        // Lacks "code": the whole scope counts as unreadable.
        defaults->sync();
        ASSERT_TRUE(platform::Preference<nlohmann::json>(QStringLiteral("scanScope"), nullptr)
                        .write(nlohmann::json{{"photos", false}, {"videos", false}, {"audio", true},
                                              {"documents", true}, {"allFiles", false}})
                        .ok());
    }
    auto &appState = makeState();
    EXPECT_FALSE(appState.autoCleanExact());
    EXPECT_EQ(appState.scanSpeed(), core::ScanSpeed::balanced);
    EXPECT_EQ(appState.scanScope(), core::ScanScope{});
    // The fallback to balanced holds in memory only; the stored text stays as it was.
    EXPECT_EQ(platform::openAppUserDefaults()->value(QStringLiteral("scanSpeed")).toString(), QStringLiteral("turbo"));
}

TEST_F(AppStateSettingsTest, ChangesAreStoredAndReadBackOnTheNextStart)
{
    auto &appState = makeState();
    // Attached after makeState(), so signals from start-up are not counted: three changed
    // settings, three signals.
    QSignalSpy changed(&appState, &app::AppState::changed);
    core::ScanScope scope;
    scope.code = true;
    scope.photos = false;
    appState.setScanScope(scope);
    appState.setScanSpeed(core::ScanSpeed::efficient);
    appState.setAutoCleanExact(false);
    EXPECT_EQ(changed.count(), 3);

    // makeState() builds the new state before its assignment frees the old one, so without this
    // reset two would be alive at once. The first reference dangles from here on.
    state.reset();
    auto &again = makeState();
    EXPECT_EQ(again.scanScope(), scope);
    EXPECT_EQ(again.scanSpeed(), core::ScanSpeed::efficient);
    EXPECT_FALSE(again.autoCleanExact());
}

TEST_F(AppStateSettingsTest, NoAutoCleanArgumentLeavesTheStoreAlone)
{
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting-no-auto-clean")});
    auto &appState = makeState();
    // The argument turns clean-up off for the session, while the store still receives the first
    // start's true.
    EXPECT_FALSE(appState.autoCleanExact());
    // The first start's value, written on the preferences' worker.
    EXPECT_TRUE(platform::readPreference(platform::PreferenceStore::app, QStringLiteral("autoCleanExact")).toBool());
    // The session already reads false, so switching on first makes the next call a real change.
    // The store ends at false only if the two writes land in order.
    appState.setAutoCleanExact(true);
    appState.setAutoCleanExact(false);
    // Stored on the preferences' worker, in the order switched.
    platform::finishPreferenceWrites();
    EXPECT_FALSE(platform::openAppUserDefaults()->value(QStringLiteral("autoCleanExact")).toBool());
}

TEST_F(AppStateSettingsTest, AutomatedRunsScanFastUnlessASpeedIsStored)
{
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    EXPECT_EQ(makeState().scanSpeed(), core::ScanSpeed::fast);
    // The fast speed of an automated run is not stored, so it cannot carry over into an ordinary
    // start.
    EXPECT_FALSE(platform::openAppUserDefaults()->contains(QStringLiteral("scanSpeed")));

    state.reset();
    platform::openAppUserDefaults()->setValue(QStringLiteral("scanSpeed"), QStringLiteral("efficient"));
    EXPECT_EQ(makeState().scanSpeed(), core::ScanSpeed::efficient);
}

// An unknown name and an empty one both leave the library selected, as the last two cases show.
TEST_F(AppStateSettingsTest, GotoArgumentSelectsOnlyARealSection)
{
    const struct {
        QString argument;
        AppSection expected;
    } cases[] = {
        {QStringLiteral("--uitesting-goto=review"), AppSection::review},
        {QStringLiteral("--uitesting-goto=settings"), AppSection::settings},
        {QStringLiteral("--uitesting-goto=nowhere"), AppSection::library},
        {QStringLiteral("--uitesting-goto="), AppSection::library},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.argument.toStdString());
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), testCase.argument});
        EXPECT_EQ(makeState().selectedSection(), testCase.expected);
        state.reset();
    }
}

TEST_F(AppStateSettingsTest, DamagedManifestIsReportedWhileStartUpGoesOn)
{
    // JSON cut off in the middle of a record, so parsing fails.
    writeFile(manifestPath(), "[{\"id\": 12");
    {
        // Two saved entries let the count below prove that start-up still loaded the index after
        // the manifest had failed.
        core::ScanIndex index;
        index.record(QStringLiteral("/a"), 1, std::nullopt, core::ScanIndex::Tag{1, 1}, QStringLiteral("00"), std::nullopt);
        index.record(QStringLiteral("/b"), 1, std::nullopt, core::ScanIndex::Tag{1, 1}, QStringLiteral("00"), std::nullopt);
        index.saveIfDirty();
    }
    auto &appState = makeState();
    EXPECT_TRUE(appState.lastError().has_value());
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_EQ(appState.indexEntryCount(), 2);
    // Left as it was for the user to repair.
    QFile file(manifestPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[{\"id\": 12"));
    // SetUp does not clear the support directory, so an index left here would be loaded by later
    // tests.
    QFile::remove(platform::supportDirectory() + QStringLiteral("/scan-index.json"));
}

TEST_F(AppStateSettingsTest, StartUpPublishesTheManifestAndMarksMissingFiles)
{
    core::QuarantineRecord present;
    present.originalPath = userFolder + QStringLiteral("/a.mp3");
    present.quarantinePath = storeFolder + QStringLiteral("/a.mp3");
    present.fileName = QStringLiteral("a.mp3");
    present.kindRaw = QStringLiteral("audio");
    present.quarantinedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    present.reason = QStringLiteral("Exact duplicate");
    core::QuarantineRecord gone = present;
    // The copy needs its own id, or the set of missing ids could not tell the two records apart.
    // Only the first record's file is written.
    gone.id = QUuid::createUuid();
    gone.quarantinePath = storeFolder + QStringLiteral("/gone.mp3");
    writeFile(present.quarantinePath, "x");
    ASSERT_TRUE(core::QuarantineManifest::write({present, gone}, manifestPath()).ok());

    auto &appState = makeState();
    EXPECT_FALSE(appState.lastError().has_value());
    // The record without a file stays in the list and is only marked as missing.
    EXPECT_EQ(appState.quarantine().size(), 2);
    // The stored files are looked at on a worker after the records are shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return appState.missingQuarantineIDs() == QSet<QUuid>{gone.id}; }, 10000));
}

} // namespace
} // namespace vellomar::testing

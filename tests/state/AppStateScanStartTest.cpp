#include "AppStateTestSupport.h"

#include "core/files/FolderAccess.h"
#include "support/MainThreadFileWrites.h"

#include <functional>

namespace vellomar::testing {
namespace {

class AppStateScanStartTest : public AppStateFixture {};

// A scan start stored the folder's grant and the recent folders, each write with the
// preferences file's syncs, on the window's thread: on a busy disk the window stopped for most
// of a second before the scan showed. They are stored on the preferences' worker; the menu of
// recent folders shows the folder at once, and every write lands.
TEST_F(AppStateScanStartTest, AScanStartWritesAndSyncsNothingOnTheWindowsThread)
{
    auto &appState = makeState();
    const struct {
        const char *name;
        std::function<void(const QString &folder)> start;
    } starts[] = {
        {"folders chosen in the panel",
         [&appState](const QString &folder) {
             FakePanel panel({folder});
             appState.chooseFoldersAndScan();
         }},
        {"a recent folder", [&appState](const QString &folder) { appState.openRecentFolder(folder); }},
    };
    int run = 0;
    for (const auto &each : starts) {
        SCOPED_TRACE(each.name);
        const QString folder = userFolder + QStringLiteral("/photos-%1").arg(run++);
        writeFile(folder + QStringLiteral("/song.mp3"), QByteArray(4000, 's'));
        QStringList written;
        // What the scan's state was as each change was told: a scan of one small file may end
        // before the start returns, when the scanner is done before its end is waited for.
        QList<bool> scanning;
        const QMetaObject::Connection told = QObject::connect(
            &appState, &app::AppState::isScanningChanged, [&] { scanning.append(appState.isScanning()); });
        {
            MainThreadFileWrites writes;
            each.start(folder);
            written = writes.paths();
        }
        EXPECT_EQ(written, QStringList()) << "written or synced on the window's thread";
        EXPECT_EQ(scanning.value(0, false), true) << "the scan did not start";
        EXPECT_EQ(appState.recentScanFolders().value(0), folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !appState.isScanning(); }, 30000));
        QObject::disconnect(told);
        // On the disk as well, the grant with them.
        EXPECT_TRUE(QTest::qWaitFor(
            [&folder] {
                const QStringList stored = platform::openAppUserDefaults()->value(QStringLiteral("scanFolderRecentPaths")).toStringList();
                return stored.value(0) == folder;
            },
            30000));
        EXPECT_TRUE(platform::openAppUserDefaults()
                        ->value(core::FolderAccess::kPreferenceKey)
                        .toByteArray()
                        .contains(folder.toUtf8()));
    }
}

} // namespace
} // namespace vellomar::testing

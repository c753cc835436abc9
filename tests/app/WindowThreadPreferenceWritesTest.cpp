/*
 * Runs the window's flows that store a preference and checks that the window's thread neither
 * writes nor syncs a file while they run. Each test walks a table: a row prepares its starting
 * point, pending writes are finished, and the flow then runs under a watcher of file writes. The
 * first test reads each value back in the process at once and from disk after the worker has
 * finished. The second makes the writes fail and expects exactly one message in the state. The
 * rows share one fixture and run in order, so later rows can use what earlier ones made.
 */
#include "app/MainWindow.h"
#include "automation/AutomatedLaunch.h"
#include "compress/CompressionController.h"
#include "compress/CompressionSettings.h"
#include "core/files/FolderChoosers.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "settings/LegalAcceptanceStore.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/ReleaseNotes.h"
#include "settings/updates/UpdateCoordinator.h"
#include "state/AppPreferences.h"
#include "state/AppState.h"
#include "state/ErrorQueue.h"
#include "state/ReviewPrompt.h"
#include "support/MainThreadFileWrites.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace vellomar::app {
namespace {

using platform::PreferenceStore;

// A key as the store's file on disk holds it, read from a copy: a store opened on the file
// itself would answer from the values this process keeps in memory.
std::optional<QString> preferenceOnDisk(PreferenceStore store, const QString &key)
{
    // The store is opened only to learn the name of its file; the value is read from the copy
    // below.
    const QString file = platform::openPreferenceStore(store)->fileName();
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("copy.conf"));
    // A missing file, a failed copy and a missing key all read as "not stored".
    if (!QFile::exists(file) || !QFile::copy(file, copy))
        return std::nullopt;
    const QSettings settings(copy, QSettings::IniFormat);
    if (!settings.contains(key))
        return std::nullopt;
    const QVariant value = settings.value(key);
    // Values become text so that one expected string serves both readers: true reads "true" and a
    // count of one reads "1". An INI file gives a list of one string back as a plain string, so a
    // single folder reads as its path either way; two would read "first|second".
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char('|')) : value.toString();
}

// As the flow's own reads see it, in this process.
std::optional<QString> preferenceAsRead(PreferenceStore store, const QString &key)
{
    // Does not wait for the worker, so it has to see a value whose write may still be queued. The
    // separate check for the key tells "not stored" from an empty value.
    if (!platform::isPreferenceStored(store, key))
        return std::nullopt;
    const QVariant value = platform::readPreference(store, key);
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char('|')) : value.toString();
}

// Storing no value removes the key. The ASSERT needs a function that returns void, and on a
// failure it leaves only this helper.
void forgetPreference(PreferenceStore store, const QString &key)
{
    ASSERT_TRUE(platform::storePreference(store, key, std::nullopt).ok());
}

// The value is the text the two readers above return, and no value means that the key must be
// absent, as after Clear Menu.
struct ExpectedPreference {
    PreferenceStore store;
    QString key;
    std::optional<QString> value; // none: not stored
};

// Every flow a click or a screen starts that stores a preference: its writes and their syncs
// are the preferences' worker's, what the window shows changes at once, and a failure is still
// told, on the window's thread.
class WindowThreadPreferenceWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
        m_state = automation::makeAppState();
        QSignalSpy loaded(m_state.get(), &AppState::initialStateLoaded);
        ASSERT_TRUE(loaded.wait(30000));
        m_savedVersion = QCoreApplication::applicationVersion();
        // The What's New flow stores the running version as seen, so the version is fixed before
        // the coordinator is made. The real one is kept and put back in TearDown().
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.1"));
        m_updater = std::make_unique<settings::DirectFeedUpdater>(settings::DirectFeedUpdater::Options{});
        // The coordinator is built on the updater, so it is made after it and destroyed before it.
        m_coordinator = std::make_unique<settings::UpdateCoordinator>(*m_updater);
        // Shown as the window shows them.
        QObject::connect(m_coordinator.get(), &settings::UpdateCoordinator::saveFailed, m_state.get(),
                         [this](const QString &message) { m_state->setLastError(message); });
        // AppPreferences reports into this queue rather than into the state, so its errors are
        // handed on for the tests to find every message in one place. A change to "nothing shown"
        // is not handed on and so cannot wipe out an error already in the state.
        QObject::connect(&m_firstStartErrors, &ErrorQueue::shownChanged, m_state.get(), [this] {
            if (m_firstStartErrors.shown())
                m_state->setLastError(m_firstStartErrors.shown());
        });
    }
    void TearDown() override
    {
        // Writes still queued are finished while everything that might report on them exists, and
        // so that none runs on into the next test. After that the users go before what they use:
        // the window before the state, the coordinator before the updater.
        platform::finishPreferenceWrites();
        m_window.reset();
        m_coordinator.reset();
        m_updater.reset();
        m_preferences.reset();
        m_state.reset();
        QCoreApplication::setApplicationVersion(m_savedVersion);
        (void)settings::clearLegalAcceptance();
        platform::clearLaunchArgumentsOverride();
    }

    // The stored acceptance is cleared first, so that a later "accepted" can only come from the
    // click on the gate.
    void openWindowAtTheGate()
    {
        ASSERT_TRUE(settings::clearLegalAcceptance().ok());
        m_window = std::make_unique<MainWindow>(*m_state, false);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Needs the window that openWindowAtTheGate() made; the widgets are used without a null check.
    void acceptTheGate()
    {
        m_window->findChild<QAbstractButton *>(QStringLiteral("legalAgreeToggle"))->click();
        QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("legalAcceptButton")), Qt::LeftButton);
    }
    // Uses the window that is already open. In both tables the legal gate's row comes earlier and
    // leaves it behind, so that row has to stay ahead of Clear Menu.
    void clearTheRecentMenu() { m_window->findChild<QAction *>(QStringLiteral("clearRecentMenuAction"))->trigger(); }
    // Forgets the version last seen and starts the coordinator again, so there is something for
    // "Continue" to dismiss. This key lives in the standard store, unlike the other flows' keys.
    void seeWhatsNew()
    {
        forgetPreference(PreferenceStore::standard, settings::kLastSeenWhatsNew.key());
        m_coordinator->start();
        ASSERT_TRUE(m_coordinator->whatsNew().has_value());
    }
    // Fills both places a folder is remembered, the preference and the state's list, because the
    // flows change both. The old preference goes first so that the list starts from these folders
    // alone.
    void recentFolders(const QStringList &folders)
    {
        forgetPreference(PreferenceStore::app, QStringLiteral("scanFolderRecentPaths"));
        ASSERT_TRUE(core::recordRecentScanFolders(folders).ok());
        m_state->setRecentScanFolders(folders);
    }
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    QString folder(const QString &name)
    {
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Both the setter and the expected JSON start from this one value, so they cannot drift apart.
    // It is static so that the table's lambdas can call it without capturing the fixture.
    [[nodiscard]] static compress::CompressionSettings changedCompressSettings()
    {
        compress::CompressionSettings changed;
        changed.photoQuality = 0.4;
        changed.videoPreset = compress::VideoCompressionPreset::p480;
        return changed;
    }

    std::unique_ptr<AppState> m_state;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<settings::DirectFeedUpdater> m_updater;
    std::unique_ptr<settings::UpdateCoordinator> m_coordinator;
    // Declared before the preferences that report into it, so it also outlives them.
    ErrorQueue m_firstStartErrors;
    std::unique_ptr<AppPreferences> m_preferences;
    QTemporaryDir m_files;
    QString m_savedVersion;
};

// One row of the table. Only run is watched for writes; what prepare writes is finished
// beforehand. An empty shownAtOnce is skipped, as for the day with a success.
struct WindowWriteFlow {
    const char *name;
    std::function<void()> prepare; // outside the count
    std::function<void()> run;     // on the window's thread
    QList<ExpectedPreference> stored;
    std::function<bool()> shownAtOnce; // what the flow shows from it, when it shows any
};

TEST_F(WindowThreadPreferenceWritesTest, EachFlowWritesAndSyncsNothingOnTheWindowsThreadAndReadsBackAtOnce)
{
    const QDate successDay(2026, 11, 30);
    // The day is stored as a count of whole days since the epoch, taken from local midnight. In
    // UTC this gives 20787; in a zone ahead of UTC local midnight still falls on the UTC day
    // before and gives 20786.
    const QString successDayNumber = QString::number(successDay.startOfDay().toSecsSinceEpoch() / 86400);
    // Only a path: the folder is never created, so opening it as a recent folder has to drop it
    // from the list and leave the one that exists.
    const QString gone = m_files.filePath(QStringLiteral("gone"));
    const QString kept = folder(QStringLiteral("kept"));
    const QString quarantineFolder = folder(QStringLiteral("quarantine here"));
    // Compared as text with what was stored, so the expected string goes through the same
    // toJson().dump() and not through a literal.
    const QByteArray compressJson = QByteArray::fromStdString(changedCompressSettings().toJson().dump());
    const auto app = PreferenceStore::app;
    // The order matters: Clear Menu triggers an action of the window that the legal gate's row
    // opens.
    const WindowWriteFlow flows[] = {
        {"first start: the automatic clean-up's switch",
         [] { forgetPreference(PreferenceStore::app, QStringLiteral("autoCleanExact")); },
         [this] { m_preferences = std::make_unique<AppPreferences>(AppPreferences::Options{}, m_firstStartErrors); },
         {{app, QStringLiteral("autoCleanExact"), QStringLiteral("true")}},
         [this] { return m_preferences->autoCleanExact(); }},
        {"review invitation: a day with a success",
         [] {
             // All three keys go, so the count starts from nothing and the expected "1" does not
             // depend on what an earlier test stored.
             for (const char *key : {"reviewPromptSettled", "reviewPromptLastSuccessDay", "reviewPromptSuccessCount"})
                 forgetPreference(PreferenceStore::app, QString::fromLatin1(key));
         },
         [successDay] { ReviewPrompt::recordSuccessDay(successDay); },
         {{app, QStringLiteral("reviewPromptLastSuccessDay"), successDayNumber},
          {app, QStringLiteral("reviewPromptSuccessCount"), QStringLiteral("1")}},
         {}},
        {"review invitation: asked",
         [] { forgetPreference(PreferenceStore::app, QStringLiteral("reviewPromptAskCount")); },
         [] { ReviewPrompt::recordAsked(QDateTime::currentDateTime()); },
         {{app, QStringLiteral("reviewPromptAskCount"), QStringLiteral("1")}},
         [] { return platform::isPreferenceStored(PreferenceStore::app, QStringLiteral("reviewPromptLastAskedAt")); }},
        {"review invitation: settled", [] {}, [] { ReviewPrompt::settle(); },
         {{app, QStringLiteral("reviewPromptSettled"), QStringLiteral("true")}}, [] { return ReviewPrompt::isSettled(); }},
        {"legal gate: I Agree — Continue", [this] { openWindowAtTheGate(); }, [this] { acceptTheGate(); },
         {{app, QStringLiteral("acceptedLegalVersion"), QString::number(settings::kCurrentLegalVersion)}},
         [this] { return settings::hasAcceptedCurrentLegal() && m_window->contentView() != nullptr; }},
        {"What's New: Continue", [this] { seeWhatsNew(); }, [this] { m_coordinator->markWhatsNewSeen(); },
         {{PreferenceStore::standard, settings::kLastSeenWhatsNew.key(), QStringLiteral("1.2.1")}},
         [] { return !settings::whatsNewEntry(QStringLiteral("1.2.1")); }},
        {"a recent folder that is gone", [this, gone, kept] { recentFolders({gone, kept}); },
         [this, gone] { m_state->openRecentFolder(gone); },
         {{app, QStringLiteral("scanFolderRecentPaths"), kept}},
         [this, kept] { return m_state->recentScanFolders() == QStringList{kept} && core::recentScanFolderPaths() == QStringList{kept}; }},
        {"Clear Menu of the recent folders", [this, kept] { recentFolders({kept}); }, [this] { clearTheRecentMenu(); },
         {{app, QStringLiteral("scanFolderRecentPaths"), std::nullopt}},
         [] { return core::recentScanFolderPaths().isEmpty(); }},
        {"Compress settings", [] {}, [this] { m_state->compression().setSettings(changedCompressSettings()); },
         {{app, QStringLiteral("compressionSettings"), QString::fromUtf8(compressJson)}},
         [] { return compress::CompressionSettings::load() == changedCompressSettings(); }},
        {"the Quarantine folder",
         [] {
             // The list of store folders is emptied too. It then holds just the new folder and
             // reads as that one path, without a "|".
             for (const char *key : {"quarantineFolderPath", "quarantineStoreFolders"})
                 forgetPreference(PreferenceStore::app, QString::fromLatin1(key));
         },
         [this, quarantineFolder] {
             // With what the window does once the store has taken the folder.
             const QFuture<void> taken = m_state->setQuarantineFolder(quarantineFolder);
             // The wait runs the event loop inside the watched part, so work that comes back to
             // the window's thread after the change is watched as well.
             ASSERT_TRUE(QTest::qWaitFor([&taken] { return taken.isFinished(); }, 30000));
         },
         {{app, QStringLiteral("quarantineFolderPath"), quarantineFolder},
          {app, QStringLiteral("quarantineStoreFolders"), quarantineFolder}},
         [quarantineFolder] {
             // Two things must hold at once: the new folder is the configured one, and it is
             // registered among the folders that have held a store.
             return core::QuarantineStore::configuredFolderPath() == quarantineFolder
                 && core::QuarantineStore::registeredStoreFolders().contains(quarantineFolder);
         }},
    };
    for (const auto &flow : flows) {
        SCOPED_TRACE(flow.name);
        flow.prepare();
        // Puts the writes of prepare behind us, so that a value found later on disk is the work of
        // the flow and not a leftover in the queue.
        platform::finishPreferenceWrites();
        QStringList written;
        {
            testing::MainThreadFileWrites writes;
            flow.run();
            // Taken out while the watcher is still in place; the checks below then do their own
            // file work unwatched.
            written = writes.paths();
        }
        // The paths are joined into one string so that a failure prints which files were touched.
        // Empty means none.
        EXPECT_EQ(written.join(QLatin1Char('\n')).toStdString(), "") << "written or synced on the window's thread";
        if (flow.shownAtOnce) {
            EXPECT_TRUE(flow.shownAtOnce());
        }
        // Read before the worker is waited for: a flow that stored its value only once the write
        // was done could fail here.
        for (const ExpectedPreference &expected : flow.stored)
            EXPECT_EQ(preferenceAsRead(expected.store, expected.key), expected.value) << expected.key.toStdString();
        // From here on the file itself must hold the values, so the queue has to be empty first.
        platform::finishPreferenceWrites();
        for (const ExpectedPreference &expected : flow.stored)
            EXPECT_EQ(preferenceOnDisk(expected.store, expected.key), expected.value) << expected.key.toStdString();
        // Looks for the wording of a failed save and not for any error, since opening the folder
        // that is gone leaves a message of its own, which is expected.
        EXPECT_EQ(m_state->lastError().value_or(QString()).contains(QStringLiteral("could not be")), false);
        // Cleared so that the next row is not judged by this row's message.
        m_state->setLastError(std::nullopt);
    }
}

// Like a row of the first test, but with the beginning of the expected message in place of stored
// values. The rest of the message may vary with the cause.
struct WindowWriteFailure {
    const char *name;
    std::function<void()> prepare;
    std::function<void()> run;
    QString told; // the start of what the user reads
};

TEST_F(WindowThreadPreferenceWritesTest, AWriteThatFailsOnThePreferencesWorkerIsStillToldOnce)
{
    const QString gone = m_files.filePath(QStringLiteral("gone"));
    const QString kept = folder(QStringLiteral("kept"));
    const QString quarantineFolder = folder(QStringLiteral("quarantine here"));
    // The error queue drops a message repeated back to back; the invitation's own signal does not.
    QStringList reviewMessages;
    // The state is the context object, so the connection ends with it although the notifier lives
    // on.
    QObject::connect(&ReviewPrompt::notifier(), &ReviewPrompt::saveFailed, m_state.get(),
            [&reviewMessages](const QString &message) { reviewMessages.append(message); });
    // Here too the legal gate comes first, since Clear Menu needs the window it opens.
    const WindowWriteFailure failures[] = {
        {"legal gate: I Agree — Continue", [this] { openWindowAtTheGate(); }, [this] { acceptTheGate(); },
         QStringLiteral("Your acceptance of the terms could not be saved")},
        {"first start: the automatic clean-up's switch",
         [] { forgetPreference(PreferenceStore::app, QStringLiteral("autoCleanExact")); },
         [this] { m_preferences = std::make_unique<AppPreferences>(AppPreferences::Options{}, m_firstStartErrors); },
         QStringLiteral("Your scan settings could not be saved")},
        {"What's New: Continue", [this] { seeWhatsNew(); }, [this] { m_coordinator->markWhatsNewSeen(); },
         QStringLiteral("Vellomar could not remember that you have seen What's New")},
        {"Compress settings", [] {}, [this] { m_state->compression().setSettings(changedCompressSettings()); },
         QStringLiteral("Your Compress settings could not be saved")},
        {"review invitation: asked", [] {}, [] { ReviewPrompt::recordAsked(QDateTime::currentDateTime()); },
         QStringLiteral("The review invitation's progress could not be saved")},
        {"the Quarantine folder", [] {},
         [this, quarantineFolder] { (void)m_state->setQuarantineFolder(quarantineFolder); },
         QStringLiteral("Your choice of Quarantine folder could not be saved")},
        {"a recent folder that is gone", [this, gone, kept] { recentFolders({gone, kept}); },
         [this, gone] { m_state->openRecentFolder(gone); }, QStringLiteral("The recent folders could not be saved")},
        {"Clear Menu of the recent folders", [this, kept] { recentFolders({kept}); }, [this] { clearTheRecentMenu(); },
         QStringLiteral("The recent folders could not be cleared for good")},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        failure.prepare();
        // The writes of prepare have to succeed, so they are finished before the failure is
        // switched on.
        platform::finishPreferenceWrites();
        m_state->setLastError(std::nullopt);
        // Clearing the shown error can bring up the next one in the queue, so this goes on until
        // none is left.
        while (m_state->lastError())
            m_state->setLastError(std::nullopt);
        reviewMessages.clear();
        QStringList written;
        {
            // While this object exists, writes to the .conf files fail with "no space left on
            // device", as on a full disk.
            testing::MainThreadFileWrites writes(QStringLiteral(".conf"), ENOSPC);
            failure.run();
            // Taken before the worker is waited for, so the list covers the flow alone.
            written = writes.paths();
            // Has to happen inside this block. A write that the worker reached only after the
            // block would succeed, and no failure would be told.
            platform::finishPreferenceWrites();
        }
        EXPECT_EQ(written.join(QLatin1Char('\n')).toStdString(), "") << "written or synced on the window's thread";
        // Told on the window's thread once the worker has failed.
        auto toldMessages = [&] {
            QStringList messages;
            // Reads and clears the errors one after another until the queue is empty. The message
            // about the missing folder is left out because that flow gives it whether or not the
            // save works.
            for (; m_state->lastError(); m_state->setLastError(std::nullopt))
                if (!m_state->lastError()->startsWith(QStringLiteral("That folder is no longer available")))
                    messages.append(*m_state->lastError());
            return messages;
        };
        QStringList told;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Each poll empties the queue, so the messages are added up and not replaced.
                told += toldMessages();
                return !told.isEmpty();
            },
            30000));
        // One more round of events after the first message, so that a second report of the same
        // failure would arrive and make the count 2.
        QCoreApplication::processEvents();
        told += toldMessages();
        // Exactly one: none would mean a silent loss, two a repeated message. The ASSERT also
        // protects first() below from an empty list.
        ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(told.first().startsWith(failure.told)) << told.first().toStdString();
        // Both counters of an ask fail: the invitation says so once.
        EXPECT_EQ(reviewMessages.size(), failure.told.startsWith(QStringLiteral("The review")) ? 1 : 0);
    }
}

} // namespace
} // namespace vellomar::app

/*
 * Checks which release notes are offered for a running version, where the seen version is stored,
 * and how the notes sheet opens, closes and gets marked as read. The tests share two pieces of
 * global state: the remembered version in the standard defaults store and the application version.
 * A test that changes them clears the first and restores the second at its end, as leftovers would
 * change what a later test is shown.
 */
#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/ReleaseNotes.h"
#include "settings/updates/UpdateCoordinator.h"
#include "settings/WhatsNewSheet.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellomar::settings;

namespace {

// Sets what the app remembers: a version stands for notes already seen, nullopt removes the key as
// on a first start. An empty string would not do for that, since the key would still exist. The
// sync() writes the change out before the code under test reads the store.
void rememberVersion(const std::optional<QString> &version)
{
    const auto defaults = vellomar::platform::openStandardUserDefaults();
    if (version)
        defaults->setValue(kLastSeenWhatsNew.key(), *version);
    else
        defaults->remove(kLastSeenWhatsNew.key());
    defaults->sync();
}

} // namespace

TEST(WhatsNew, ChoosesTheRunningVersionsNotesUnlessTheyWereSeen)
{
    // Notes are due when the running version has an entry and is not the remembered one. So 1.2.0
    // remembered and 1.2.1 running shows them, while 1.3.0 has no entry, and "1.2" shows that a
    // mere prefix of 1.2.1 does not match.
    const struct {
        std::optional<QString> remembered;
        QString running;
        std::optional<QString> shownTitle;
    } cases[] = {
        {std::nullopt, QStringLiteral("1.2.1"), QStringLiteral("Updates install themselves again")},
        {QStringLiteral("1.2.1"), QStringLiteral("1.2.1"), std::nullopt},
        {QStringLiteral("1.2.0"), QStringLiteral("1.2.1"), QStringLiteral("Updates install themselves again")},
        {std::nullopt, QStringLiteral("1.3.0"), std::nullopt},
        {std::nullopt, QStringLiteral("1.2"), std::nullopt},
        {std::nullopt, QStringLiteral("0"), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.running.toStdString());
        rememberVersion(testCase.remembered);
        const auto entry = whatsNewEntry(testCase.running);
        // Two empty optionals compare equal, so a row that expects nothing passes only when no
        // entry came back.
        EXPECT_EQ(entry ? std::optional(entry->title) : std::nullopt, testCase.shownTitle);
    }
    rememberVersion(std::nullopt);
}

TEST(WhatsNew, TheSeenVersionLivesInTheStandardStoreEvenWithASuite)
{
    qputenv("VELLOMAR_TEST_SUITE", "whatsnew-suite");
    EXPECT_TRUE(rememberWhatsNewSeen(QStringLiteral("1.2.1")).ok());
    // Checked while the suite variable is still set, as it is the suite's store that must not hold
    // the key. The standard store is read after the variable is gone.
    EXPECT_FALSE(vellomar::platform::openAppUserDefaults()->contains(kLastSeenWhatsNew.key()));
    qunsetenv("VELLOMAR_TEST_SUITE");
    EXPECT_EQ(vellomar::platform::openStandardUserDefaults()->value(kLastSeenWhatsNew.key()).toString(),
              QStringLiteral("1.2.1"));
    rememberVersion(std::nullopt);
}

TEST(WhatsNew, TheVersionLineReadsZeroWithoutAVersion)
{
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    // Only the start is compared, because the build in the parentheses is not fixed here. The last
    // check passes both parts itself and can compare the whole line.
    EXPECT_TRUE(versionLine(appVersion()).startsWith(QStringLiteral("Vellomar 0 (")));
    QCoreApplication::setApplicationVersion(saved);
    EXPECT_EQ(versionLine({QStringLiteral("0"), QStringLiteral("0")}), QStringLiteral("Vellomar 0 (0) · Direct"));
}

TEST(WhatsNew, ContinueRemembersTheNotesAndASecondStartShowsNothing)
{
    rememberVersion(std::nullopt);
    const QString saved = QCoreApplication::applicationVersion();
    // Version 1.2.1 has notes and nothing is remembered, so start() finds something to show. Both
    // must be set before that call.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.1"));
    DirectFeedUpdater updater({});
    UpdateCoordinator coordinator(updater);
    QWidget content;
    content.resize(800, 600);
    auto *presentation = new WhatsNewPresentation(coordinator, &content);
    content.show();
    coordinator.start();
    // The sheet may appear only after events have run, so the wait spins the event loop. It is an
    // ASSERT because the pointer is used right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentation->sheet() && presentation->sheet()->isVisible(); }));
    WhatsNewSheet *sheet = presentation->sheet();
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("whatsNewTitle"))->text(),
              QStringLiteral("Updates install themselves again"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("whatsNewVersion"))->text(), QStringLiteral("Version 1.2.1"));
    auto *proceed = sheet->findChild<QPushButton *>(QStringLiteral("whatsNewContinueButton"));
    ASSERT_TRUE(proceed->isDefault());
    EXPECT_TRUE(proceed->styleSheet().contains(QStringLiteral("background")));
    // Escape closes the notes unread; they stay closed until the content comes on screen again.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presentation->sheet(); }));
    // The notes are still pending in the coordinator: closing the sheet is not the same as reading
    // them.
    EXPECT_TRUE(coordinator.whatsNew().has_value());
    content.hide();
    content.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentation->sheet() && presentation->sheet()->isVisible(); }));
    // So does the window's close button.
    EXPECT_TRUE(presentation->sheet()->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presentation->sheet(); }));
    EXPECT_TRUE(coordinator.whatsNew().has_value());
    content.hide();
    content.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presentation->sheet() && presentation->sheet()->isVisible(); }));
    // The sheet found earlier has been closed, so neither its pointer nor its button's may be used
    // again; both are looked up anew.
    sheet = presentation->sheet();
    proceed = sheet->findChild<QPushButton *>(QStringLiteral("whatsNewContinueButton"));
    QTest::mouseClick(proceed, Qt::LeftButton);
    // Checked without waiting: the click itself settles the notes, while the sheet may take some
    // event processing to go away.
    EXPECT_FALSE(coordinator.whatsNew().has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presentation->sheet(); }));

    // A new coordinator stands for the next start. It shares no notes state with the first, so it
    // can only learn from the store that they were read.
    UpdateCoordinator nextLaunch(updater);
    nextLaunch.start();
    EXPECT_FALSE(nextLaunch.whatsNew().has_value());
    QCoreApplication::setApplicationVersion(saved);
    rememberVersion(std::nullopt);
}

/*
 * Runs the library, exact duplicates and review screens on a real application state and checks
 * widgets, state and files on disk together. A test usually opens its screen first and then calls
 * scanTree(), so it also proves that an open screen follows the state. Quarantine finishes later
 * than the click that starts it, so the tests wait for the state or the disk to change before they
 * read the outcome. The screens refer to the state and are locals of the test body, which means
 * they are gone before TearDown() or the next makeState() replaces it. Only the count of kinds is
 * tested without a scan.
 */
#include "support/ScreenTestSupport.h"
#include "ScreenStateSupport.h"

#include "state/AppState.h"
#include "ui/EmptyStateView.h"
#include "ui/SectionHelpSheet.h"
#include "ui/StatPill.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/ByteCountText.h"
#include "duplicates/ABCompareView.h"
#include "duplicates/DuplicateGroupCard.h"
#include "duplicates/DuplicateItemRow.h"
#include "duplicates/ExactDuplicatesView.h"
#include "duplicates/LibraryView.h"
#include "duplicates/ReviewView.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace vellomar::testing {
namespace {

using duplicates::DuplicateGroupCard;
using duplicates::DuplicateItemRow;
using duplicates::ExactDuplicatesView;
using platform::formatByteCount;
using duplicates::LibraryView;
using duplicates::ReviewView;

// Widgets of the screens are seeded by a real scan of a small tree: one exact pair of audio
// files and one near-duplicate pair of photos of different sizes.
class DuplicateScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        resetScreenTestEnvironment();
        makeState();
    }

    // The state goes while the launch argument override and the folder with its store still exist;
    // m_root removes that folder later, when the fixture is destroyed.
    void TearDown() override
    {
        state.reset();
        platform::clearLaunchArgumentsOverride();
    }

    // Each call moves to a new generation with its own store, and scanTree() names its tree after
    // the same number. SetUp() makes store-1; a test that calls this again gets store-2 and tree-2
    // and meets nothing of the first. A screen built on the earlier state must be gone by then.
    void makeState()
    {
        makeLoadedState(state, m_root.path() + QStringLiteral("/store-%1").arg(++m_generation));
    }

    // Writes the tree and scans it; returns its folder. `whileScanning` runs right after the
    // scan started.
    QString scanTree(const std::function<void()> &whileScanning = {})
    {
        const QString tree = m_root.path() + QStringLiteral("/tree-%1").arg(m_generation);
        // Both copies hold the same 4000 bytes, so one of them is reclaimable. The content is no
        // real audio, yet the tests expect two audio files, so the kind cannot come from the
        // bytes.
        const QByteArray song(4000, 's');
        writeBytes(tree + QStringLiteral("/music/song.mp3"), song);
        writeBytes(tree + QStringLiteral("/backup/song.mp3"), song);
        // QImage::save does not create missing folders.
        QDir().mkpath(tree + QStringLiteral("/shots"));
        QImage photo = gradientImage(128, 128);
        EXPECT_TRUE(photo.save(tree + QStringLiteral("/shots/beach.png"), "PNG", 100));
        // One changed pixel gives the second photo another content, so the pair is not
        // byte-identical, while the pictures stay alike enough to be grouped for review.
        photo.setPixel(5, 5, qRgb(255, 255, 255));
        // Qt takes the PNG quality as a compression setting: 100 writes a large file, 0 a small
        // one. The two photos thus differ clearly in size, which the Keep this test needs.
        EXPECT_TRUE(photo.save(tree + QStringLiteral("/shots/beach-small.png"), "PNG", 0));

        // The callback below runs before the event loop turns again, so it sees the screen just as
        // startScan() left it.
        const QFuture<void> scan = state->startScan({tree});
        if (whileScanning)
            whileScanning();
        // qWaitFor goes on handling events while it polls; a blocking wait on the future would
        // stop this thread's event loop.
        EXPECT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
        EXPECT_FALSE(state->lastError().has_value());
        return tree;
    }

    static QList<DuplicateItemRow *> rowsOf(const QWidget *card)
    {
        return shownChildren<DuplicateItemRow>(card, QStringLiteral("exactItemRow"));
    }

    // Returns null when no row matches. In the two-file groups of these tests there is one row of
    // either sort, so the flag picks exactly one.
    static DuplicateItemRow *firstRow(const QWidget *card, bool keeper)
    {
        for (DuplicateItemRow *row : rowsOf(card))
            if (row->isKeeper() == keeper)
                return row;
        return nullptr;
    }

    // Takes the first button of that name below root, so root decides which row or card is meant;
    // a null root fails like a missing button. A failed ASSERT leaves only this helper, and the
    // calling test goes on to its own checks.
    static void click(QWidget *root, const QString &name)
    {
        auto *button = root ? root->findChild<QPushButton *>(name) : nullptr;
        ASSERT_NE(button, nullptr) << name.toStdString();
        // A card that has just appeared gets its geometry on the layout's next pass.
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isVisible() && !button->rect().isEmpty(); }, 30000));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A pill that is not shown gives a null string, which differs from "0", so a missing pill
    // cannot pass for a zero count.
    static QString pillValue(const QWidget *screen, const QString &name)
    {
        const auto pills = shownChildren<ui::StatPill>(screen, name);
        return pills.isEmpty() ? QString() : pills.first()->value();
    }

    // Null means that the screen shows no empty state, which the tests assert as often as its
    // presence.
    static ui::EmptyStateView *emptyState(const QWidget *screen)
    {
        const auto views = shownChildren<ui::EmptyStateView>(screen, QString());
        return views.isEmpty() ? nullptr : views.first();
    }

    QTemporaryDir m_root{testHomeDirectory() + QStringLiteral("/screens-XXXXXX")};
    int m_generation = 0;
    std::unique_ptr<app::AppState> state;
};

TEST_F(DuplicateScreensTest, LibrarySwitchesFromTheEmptyStateToTheOverviewWithTheScan)
{
    LibraryView view(*state);
    view.show();
    // findChild looks only at descendants, so this name belongs to a widget inside the screen and
    // not to the screen itself.
    EXPECT_NE(view.findChild<QWidget *>(QStringLiteral("libraryView")), nullptr);
    EXPECT_NE(view.findChild<QWidget *>(QStringLiteral("emptyLibrary")), nullptr);
    ui::EmptyStateView *empty = emptyState(&view);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Vellomar"));
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Choose folders to scan"));
    // The overview exists from the start and is merely hidden. findChild finds hidden widgets as
    // well, so the null checks on emptyLibrary further down ask for more than hiding: no
    // descendant may carry that name any longer.
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("libraryOverview"))->isVisible());

    const QString tree = scanTree([&view] {
        // The first scan turns the empty state into an overview of zeros at once.
        EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("emptyLibrary")), nullptr);
        EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("libraryOverview"))->isVisible());
        EXPECT_EQ(labelText(&view, QStringLiteral("libraryIndexedCount")), QStringLiteral("0 media files indexed"));
        EXPECT_EQ(pillValue(&view, QStringLiteral("libraryExactGroupsPill")), QStringLiteral("0"));
        EXPECT_EQ(pillValue(&view, QStringLiteral("libraryReclaimablePill")), platform::formatByteCount(0));
        EXPECT_TRUE(shownChildren(&view, QStringLiteral("libraryKindRow")).isEmpty());
        const auto *scanButton = view.findChild<QPushButton *>(QStringLiteral("scanFoldersButton"));
        EXPECT_EQ(scanButton->text(), QStringLiteral("Scanning\u2026"));
        EXPECT_FALSE(scanButton->isEnabled());
    });
    // The tree yields one group for each list, and later calls of first() depend on it.
    ASSERT_EQ(state->exactGroups().size(), 1);
    ASSERT_EQ(state->reviewGroups().size(), 1);
    EXPECT_EQ(view.findChild<QPushButton *>(QStringLiteral("scanFoldersButton"))->text(), QStringLiteral("Scan folders"));
    EXPECT_TRUE(view.findChild<QPushButton *>(QStringLiteral("scanFoldersButton"))->isEnabled());

    EXPECT_NE(view.findChild<QWidget *>(QStringLiteral("libraryView")), nullptr);
    EXPECT_EQ(view.findChild<QWidget *>(QStringLiteral("emptyLibrary")), nullptr);
    EXPECT_EQ(emptyState(&view), nullptr);
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("libraryOverview"))->isVisible());
    EXPECT_EQ(labelText(&view, QStringLiteral("libraryIndexedCount")), QStringLiteral("4 media files indexed"));
    EXPECT_EQ(pillValue(&view, QStringLiteral("libraryExactGroupsPill")), QStringLiteral("1"));
    EXPECT_EQ(pillValue(&view, QStringLiteral("libraryNeedsReviewPill")), QStringLiteral("1"));

    // Reclaimable adds the extras of both lists: the second song and the photo not kept.
    const core::DuplicateGroup &near = state->reviewGroups().first();
    // Which photo is kept is up to the scan, and its size up to the PNG encoder, so the expected
    // sum takes the extra from the group. Only the 4000 bytes of the song are fixed.
    ASSERT_EQ(near.extras().size(), 1);
    const int64_t expected = 4000 + near.extras().first().byteSize;
    EXPECT_EQ(state->exactReclaimableBytes() + state->reviewReclaimableBytes(), expected);
    EXPECT_EQ(pillValue(&view, QStringLiteral("libraryReclaimablePill")), platform::formatByteCount(expected));

    QStringList kinds;
    for (const QWidget *row : shownChildren(&view, QStringLiteral("libraryKindRow")))
        kinds << row->accessibleName() + QLatin1Char('=')
                + row->findChild<QLabel *>(QStringLiteral("libraryKindCount"))->text();
    // Photos stand before audio although the tree is written music first, and kinds without files
    // get no row.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Photos=2"), QStringLiteral("Audio=2")}));

    const auto folders = shownChildren(&view, QStringLiteral("libraryFolderRow"));
    // The row stands for the folder given to the scan; its subfolders music, backup and shots get
    // none.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first()->findChild<QLabel *>()->text(), tree);
}

TEST(LibraryKindCountsTest, RowsFollowTheKindOrderWhateverTheLibraryOrder)
{
    using core::MediaKind;
    // The first two libraries hold the same items in different order and must give equal rows. The
    // third has one item of each of six kinds, which pins the order from photo to other. The last
    // is empty and gives no rows, not rows of zero.
    const QList<MediaKind> orders[] = {
        {MediaKind::audio, MediaKind::photo, MediaKind::audio},
        {MediaKind::photo, MediaKind::audio, MediaKind::audio},
        {MediaKind::other, MediaKind::code, MediaKind::video, MediaKind::audio, MediaKind::document, MediaKind::photo},
        {},
    };
    const QList<QList<std::pair<MediaKind, int>>> expected = {
        {{MediaKind::photo, 1}, {MediaKind::audio, 2}},
        {{MediaKind::photo, 1}, {MediaKind::audio, 2}},
        {{MediaKind::photo, 1}, {MediaKind::video, 1}, {MediaKind::audio, 1}, {MediaKind::document, 1},
         {MediaKind::code, 1}, {MediaKind::other, 1}},
        {},
    };
    // Both tables are read with the same index, so a case added to one needs its partner at the
    // same place in the other.
    for (int i = 0; i < int(std::size(orders)); ++i) {
        SCOPED_TRACE(i);
        QList<core::MediaItem> library;
        for (MediaKind kind : orders[i]) {
            core::MediaItem item;
            item.kind = kind;
            library.append(item);
        }
        EXPECT_EQ(LibraryView::kindCounts(library), expected[i]);
    }
}

TEST_F(DuplicateScreensTest, ExactHeaderShowsTheReclaimableBytesAndTheAutoCleanLineOnlyWhileOn)
{
    ExactDuplicatesView view(*state);
    view.show();
    ui::EmptyStateView *empty = emptyState(&view);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("No exact duplicates"));
    EXPECT_EQ(empty->message(), QStringLiteral("Scan a folder to find byte-identical photos, videos, and audio."));
    ASSERT_NE(empty->actionButton(), nullptr);
    EXPECT_EQ(empty->actionButton()->text(), QStringLiteral("Choose folders to scan"));

    scanTree();
    ASSERT_EQ(state->exactGroups().size(), 1);
    EXPECT_EQ(emptyState(&view), nullptr);
    EXPECT_EQ(shownChildren(&view, QStringLiteral("exactGroupCard")).size(), 1);
    // One song of the pair stays, so 4000 bytes and not 8000. The photos belong to the review list
    // and do not count here.
    EXPECT_EQ(labelText(&view, QStringLiteral("exactSubtitle")),
              QStringLiteral("Same content hash \u00B7 %1 reclaimable").arg(platform::formatByteCount(4000)));

    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("exactAutoCleanLine"))->isVisible());
    // The line is checked right after the call, with no wait, so the open screen has to follow the
    // setting synchronously.
    state->setAutoCleanExact(true);
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("exactAutoCleanLine"))->isVisible());
    EXPECT_EQ(labelText(&view, QStringLiteral("exactAutoCleanLine")),
              QStringLiteral("Auto-clean is on \u2014 new exact matches go to Quarantine, not Trash."));
    state->setAutoCleanExact(false);
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("exactAutoCleanLine"))->isVisible());
}

TEST_F(DuplicateScreensTest, ExactQuarantineOfOneCopyRecordsReasonAndKeeperAndDropsTheCard)
{
    ExactDuplicatesView view(*state);
    view.show();
    scanTree();
    // A copy, because the group leaves the state's list once its extra is quarantined, while its
    // paths are needed until the end.
    const core::DuplicateGroup group = state->exactGroups().first();
    const QString keeperPath = group.keeper().path;
    const QString extraPath = group.extras().first().path;

    const auto cards = shownChildren(&view, QStringLiteral("exactGroupCard"));
    ASSERT_EQ(cards.size(), 1);
    DuplicateItemRow *extraRow = firstRow(cards.first(), false);
    ASSERT_NE(extraRow, nullptr);
    EXPECT_EQ(extraRow->item().path, extraPath);
    click(extraRow, QStringLiteral("exactQuarantineOneButton"));
    // The click only starts the move. The record, the files and the card are checked once the
    // state lists the quarantined file.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !state->quarantine().isEmpty(); }, 30000));

    ASSERT_EQ(state->quarantine().size(), 1);
    // The record keeps where the file came from and which file stayed in its place, so both paths
    // are compared with those read before the click.
    const core::QuarantineRecord &record = state->quarantine().first();
    EXPECT_EQ(record.reason, QStringLiteral("Exact duplicate"));
    EXPECT_EQ(record.keeperPath, std::optional<QString>(keeperPath));
    EXPECT_EQ(record.originalPath, extraPath);
    EXPECT_FALSE(QFileInfo::exists(extraPath));
    EXPECT_TRUE(QFileInfo::exists(keeperPath));

    // One file left: the group leaves the list and the empty state offers no scan, since the
    // library still holds files.
    EXPECT_TRUE(state->exactGroups().isEmpty());
    EXPECT_TRUE(shownChildren(&view, QStringLiteral("exactGroupCard")).isEmpty());
    ui::EmptyStateView *empty = emptyState(&view);
    ASSERT_NE(empty, nullptr);
    // This differs from the message before the first scan, which asks for a folder: the screen
    // tells a library without duplicates from one that is still empty.
    EXPECT_EQ(empty->message(), QStringLiteral("Nothing byte-identical left. Exact matches are 100% confident."));
    EXPECT_EQ(empty->actionButton(), nullptr);
    EXPECT_NE(view.findChild<QWidget *>(QStringLiteral("exactDuplicatesView")), nullptr);
}

TEST_F(DuplicateScreensTest, KeepThisMovesTheBadgeAndTheReclaimableBytesButNoFile)
{
    ReviewView view(*state);
    // Review opens in compare mode, where no group cards are shown.
    view.setModeRaw(QStringLiteral("list"));
    view.show();
    scanTree();
    const core::DuplicateGroup before = state->reviewGroups().first();
    ASSERT_EQ(before.items.size(), 2);
    const core::MediaItem oldKeeper = before.keeper();
    const core::MediaItem candidate = before.extras().first();
    // With equal sizes the reclaimable bytes would stay the same after the change of keeper, and
    // the checks below would prove nothing.
    ASSERT_NE(oldKeeper.byteSize, candidate.byteSize);
    const int64_t bytesBefore = state->reviewReclaimableBytes();
    EXPECT_EQ(bytesBefore, candidate.byteSize);

    const auto cards = shownChildren(&view, QStringLiteral("reviewGroupCard"));
    ASSERT_EQ(cards.size(), 1);
    DuplicateItemRow *candidateRow = firstRow(cards.first(), false);
    ASSERT_NE(candidateRow, nullptr);
    click(candidateRow, QStringLiteral("exactKeepThisButton"));

    EXPECT_EQ(state->reviewGroups().first().keeperID, candidate.id);
    // The card found before the click is used again, so the screen must update it in place; a
    // rebuilt card would leave this pointer to a widget that is gone.
    const DuplicateItemRow *keeperRow = firstRow(cards.first(), true);
    ASSERT_NE(keeperRow, nullptr);
    EXPECT_EQ(keeperRow->item().id, candidate.id);
    EXPECT_EQ(rowsOf(cards.first()).size(), 2);
    // Before the click the candidate counts as reclaimable, afterwards the old keeper does. With
    // an old keeper of 50000 bytes and a candidate of 2000, for instance, the total goes from 2000
    // to 50000, a change of 48000.
    EXPECT_EQ(state->reviewReclaimableBytes() - bytesBefore, oldKeeper.byteSize - candidate.byteSize);
    EXPECT_EQ(labelText(&view, QStringLiteral("reviewSubtitle")),
              QStringLiteral("Similar photos \u00B7 confirm before removing \u00B7 %1 reclaimable")
                  .arg(platform::formatByteCount(oldKeeper.byteSize)));
    EXPECT_EQ(labelText(cards.first(), QStringLiteral("groupCardSummary")),
              QStringLiteral("2 files \u00B7 %1 reclaimable").arg(platform::formatByteCount(oldKeeper.byteSize)));
    EXPECT_TRUE(QFileInfo::exists(oldKeeper.path));
    EXPECT_TRUE(QFileInfo::exists(candidate.path));
    EXPECT_TRUE(state->quarantine().isEmpty());
}

TEST_F(DuplicateScreensTest, ReviewRecordsItsReasonForOneCopyAndAppStatesForTheGroup)
{
    // The button decides the reason: a single copy gets the screen's own wording, the whole group
    // that of the state. The rest of the record is the same either way.
    const struct {
        const char *name;
        const char *button;
        const char *reason;
    } cases[] = {
        {"one copy", "exactQuarantineOneButton", "Near duplicate"},
        {"the group", "quarantineDuplicatesButton", "Confirmed near duplicate"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The case before has emptied the review list, so each case starts from a new state and
        // scans a new tree.
        makeState();
        ReviewView view(*state);
        view.setModeRaw(QStringLiteral("list"));
        view.show();
        scanTree();
        ASSERT_EQ(state->reviewGroups().size(), 1);
        const core::DuplicateGroup group = state->reviewGroups().first();
        const auto cards = shownChildren(&view, QStringLiteral("reviewGroupCard"));
        ASSERT_EQ(cards.size(), 1);
        // The button for one copy is looked up in the row that is not the keeper, since the same
        // name can occur once per row. The group button belongs to the card.
        QWidget *scope = QString::fromLatin1(testCase.button) == QStringLiteral("exactQuarantineOneButton")
            ? static_cast<QWidget *>(firstRow(cards.first(), false))
            : cards.first();
        click(scope, QString::fromLatin1(testCase.button));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !state->quarantine().isEmpty(); }, 30000))
            << state->lastError().value_or(QString()).toStdString();

        const core::QuarantineRecord &record = state->quarantine().first();
        EXPECT_EQ(record.reason, QString::fromLatin1(testCase.reason));
        EXPECT_EQ(record.keeperPath, std::optional<QString>(group.keeper().path));
        EXPECT_EQ(record.originalPath, group.extras().first().path);
        // Either button takes away the only extra, and a group with one file left does not stay in
        // the list.
        EXPECT_TRUE(state->reviewGroups().isEmpty());
        EXPECT_TRUE(shownChildren(&view, QStringLiteral("reviewGroupCard")).isEmpty());
        ui::EmptyStateView *empty = emptyState(&view);
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->title(), QStringLiteral("Nothing to review"));
        EXPECT_EQ(empty->actionButton(), nullptr);
    }
}

TEST_F(DuplicateScreensTest, ReviewOpensInCompareAndKeepsTheChosenModeWhileShown)
{
    ReviewView view(*state);
    view.show();
    EXPECT_EQ(view.modeRaw(), QStringLiteral("compare"));
    ui::EmptyStateView *empty = emptyState(&view);
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->actionButton(), nullptr);

    scanTree();
    auto *picker = view.findChild<QWidget *>(QStringLiteral("reviewModePicker"));
    ASSERT_NE(picker, nullptr);
    QStringList checked;
    QPushButton *listSegment = nullptr;
    // Collects the text of every checked segment, so the comparison below fails both when none is
    // checked and when two are.
    for (QPushButton *segment : picker->findChildren<QPushButton *>()) {
        if (segment->isChecked())
            checked << segment->text();
        if (segment->text() == QStringLiteral("List"))
            listSegment = segment;
    }
    EXPECT_EQ(checked, QStringList{QStringLiteral("Compare")});
    EXPECT_TRUE(shownChildren(&view, QStringLiteral("reviewGroupCard")).isEmpty());
    ASSERT_EQ(shownChildren(&view, QStringLiteral("abCompareView")).size(), 1);
    EXPECT_TRUE(picker->isVisible()) << "the header stands over the comparison";
    const core::DuplicateGroup group = state->reviewGroups().first();
    // With no choice made yet, the comparison takes the first group and sets its first extra
    // against the keeper.
    EXPECT_EQ(view.compareGroupID(), group.id);
    EXPECT_EQ(view.compareChallengerID(), group.extras().first().id);

    ASSERT_NE(listSegment, nullptr);
    QTest::mouseClick(listSegment, Qt::LeftButton);
    EXPECT_EQ(view.modeRaw(), QStringLiteral("list"));
    EXPECT_TRUE(listSegment->isChecked());
    EXPECT_EQ(shownChildren(&view, QStringLiteral("reviewGroupCard")).size(), 1);
    EXPECT_TRUE(shownChildren(&view, QStringLiteral("abCompareView")).isEmpty());
    EXPECT_TRUE(picker->isVisible()) << "the header went back over the list";
    EXPECT_EQ(view.compareGroupID(), group.id) << "the pair outlives the layout";

    view.setModeRaw(QStringLiteral("compare"));
    ASSERT_EQ(shownChildren<duplicates::ABCompareView>(&view, QStringLiteral("abCompareView")).size(), 1);
    // Looked up again after the switch, as the comparison was not shown in list mode. It must
    // return with the same challenger and with the picture at fit.
    const auto *comparison = shownChildren<duplicates::ABCompareView>(&view, QStringLiteral("abCompareView")).first();
    EXPECT_EQ(comparison->challengerID(), group.extras().first().id);
    EXPECT_TRUE(comparison->viewport().isAtFit());

    // A new screen, as the window makes when the section is shown again, starts in compare.
    ReviewView again(*state);
    EXPECT_EQ(again.modeRaw(), QStringLiteral("compare"));
}

// A click on "Compare" in Review, whether it brings the comparison or it is already shown,
// leaves the keys with the comparison: 1 keeps A with no click on the pair first.
class CompareClickKeysTest : public DuplicateScreensTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CompareClickKeysTest, OneKeepsAWithoutAnotherClick)
{
    // False starts with the comparison already open, true goes through the list first.
    const bool fromTheList = GetParam();
    ReviewView view(*state);
    view.resize(1100, 800);
    view.show();
    // Qt gives keyboard focus only within the active window, so without this the key could reach
    // no widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    scanTree();
    auto *picker = view.findChild<QWidget *>(QStringLiteral("reviewModePicker"));
    ASSERT_NE(picker, nullptr);
    QPushButton *listSegment = nullptr;
    QPushButton *compareSegment = nullptr;
    // Any segment not called List is taken for Compare, which holds only while the picker has
    // these two.
    for (QPushButton *segment : picker->findChildren<QPushButton *>())
        (segment->text() == QStringLiteral("List") ? listSegment : compareSegment) = segment;
    ASSERT_NE(listSegment, nullptr);
    ASSERT_NE(compareSegment, nullptr);
    if (fromTheList) {
        QTest::mouseClick(listSegment, Qt::LeftButton);
        ASSERT_TRUE(shownChildren(&view, QStringLiteral("abCompareView")).isEmpty());
    } else {
        ASSERT_EQ(shownChildren(&view, QStringLiteral("abCompareView")).size(), 1);
    }

    // While comparing, this click changes no mode, yet it lands on a button that could take the
    // focus. The comparison must have the keys afterwards in both cases.
    QTest::mouseClick(compareSegment, Qt::LeftButton);
    ASSERT_EQ(shownChildren(&view, QStringLiteral("abCompareView")).size(), 1);
    // Read before the key is pressed, since the group is gone from the list afterwards. Keeping A
    // sends the other photo to quarantine, so its file disappears from this path.
    const QString candidate = state->reviewGroups().first().extras().first().path;
    // Typed as the person types it: to whatever the window gives the keyboard to.
    QTest::keyClick(view.windowHandle(), Qt::Key_1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(candidate); }, 10000))
        << "1 kept A only after another click; the keys went to "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
}

INSTANTIATE_TEST_SUITE_P(Review, CompareClickKeysTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so they are written as one word.
                             return std::string(info.param ? "FromTheList" : "WhileComparing");
                         });

TEST_F(DuplicateScreensTest, EachHelpButtonOpensItsSheetAndDoneClosesIt)
{
    const struct {
        const char *prefix;
        int topics;
        // Returns a new screen without an owner; the unique_ptr in the loop takes it over and
        // deletes it before the next case.
        std::function<QWidget *(app::AppState &)> make;
    } cases[] = {
        {"library", 4, [](app::AppState &s) { return new LibraryView(s); }},
        {"exact", 4, [](app::AppState &s) { return new ExactDuplicatesView(s); }},
        {"review", 8, [](app::AppState &s) { return new ReviewView(s); }},
    };
    for (const auto &testCase : cases) {
        const QString prefix = QString::fromLatin1(testCase.prefix);
        SCOPED_TRACE(testCase.prefix);
        std::unique_ptr<QWidget> screen(testCase.make(*state));
        screen->show();
        const auto buttons = shownChildren<QPushButton>(screen.get(), prefix + QStringLiteral("HelpButton"));
        ASSERT_EQ(buttons.size(), 1);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        // Searched below the screen, so the sheet has to be a descendant of it and not a separate
        // window without a parent.
        auto *sheet = screen->findChild<ui::SectionHelpSheet *>(prefix + QStringLiteral("HelpSheet"));
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        // The height follows from the number of topics, so a topic added to or removed from a help
        // sheet needs its count changed in the table above.
        EXPECT_EQ(sheet->height(), ui::SectionHelpSheet::sheetHeight(testCase.topics));
        auto *done = sheet->findChild<QPushButton *>(prefix + QStringLiteral("HelpDone"));
        ASSERT_NE(done, nullptr);
        QTest::mouseClick(done, Qt::LeftButton);
        // The pointer is used once more after Done, so closing may hide the sheet but must not
        // delete it during the click.
        EXPECT_FALSE(sheet->isVisible());
    }
}

} // namespace
} // namespace vellomar::testing

/*
 * Checks that the Quarantine screen stays right while its background work is held back. Fixtures
 * write real files and seed records for them, so that an action can be judged on disk as well as
 * in the store and on the screen. A test then holds a worker, starts an arrangement by a search or
 * by a change of the store, and asserts that the view is still arranging: only then is what it
 * sees next the main thread's doing. One test holds the look-up for Live clips instead of the
 * arrangement. Seeding and the first selection come before the hold, so each test starts from a
 * settled screen.
 */
#include "QuarantineViewFixture.h"

#include "previews/FittedImagePreview.h"
#include "quarantine/FilmstripStage.h"

#include <QImage>
#include <QTimer>

#include <algorithm>

// While the screen's worker is busy with an arrangement, what the Quarantine screen shows is
// what it acts on: the focused record's pane, and the records still in the store.
namespace vellomar::testing {
namespace {

class QuarantineBusyWorkerTest : public QuarantineViewTest {
protected:
    // A duplicate photo whose stored file is a real picture and whose kept copy exists.
    [[nodiscard]] QuarantineRecord photo(const QString &name, int minutesAgo) const
    {
        QuarantineRecord record = storedRecord(name);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // An EXPECT, since a fatal assertion can't be used in a function that returns a value.
        EXPECT_TRUE(picture.save(record.quarantinePath, "PNG"));
        // Read from the file once it is written, so the record's size agrees with the disk.
        record.byteSize = QFileInfo(record.quarantinePath).size();
        record.kindRaw = QStringLiteral("photo");
        // Distinct ages give the photos a definite order by date: 1 puts the time 60 seconds back,
        // 2 puts it 120.
        record.quarantinedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        record.keeperPath = userFolder + QStringLiteral("/kept-") + name;
        writeFile(*record.keeperPath, "kept");
        return record;
    }

    // Read from the label at every call, so it can be polled while the pane changes.
    [[nodiscard]] QString paneName() const
    {
        return labelText(view->detailPane(), QStringLiteral("quarantineDetailName"));
    }

    // The first shown button that fits, or nullptr. An empty title accepts whatever text the
    // button carries; a given one must equal it exactly.
    [[nodiscard]] QPushButton *paneButton(const QString &identifier, const QString &title = {}) const
    {
        for (QPushButton *candidate : shownChildren<QPushButton>(view->detailPane(), identifier))
            if (title.isEmpty() || candidate->text() == title)
                return candidate;
        return nullptr;
    }
};

// The controls of the detail pane, each found by its identifier (and title).
enum class PaneControl { open, restore, deleteFile, keepInstead };

// `name` becomes the suffix of the test's name, so it has to be unique and made of letters and
// digits. `control` picks the outcome to check; the two strings only find the button.
struct PaneControlCase {
    const char *name;
    PaneControl control;
    const char *identifier;
    const char *title;
};

class PaneControlTest : public QuarantineBusyWorkerTest, public ::testing::WithParamInterface<PaneControlCase> {};

TEST_P(PaneControlTest, ThePaneShowsAndActsOnTheFocusedPhotoWhileAnArrangementWaits)
{
    const QuarantineRecord first = photo(QStringLiteral("first.png"), 1);
    const QuarantineRecord second = photo(QStringLiteral("second.png"), 2);
    // A pane wide enough for every button of the strip.
    {
        // The settings object lives in its own block, so it is synced and gone before the records
        // are seeded.
        const auto defaults = automation::openQuarantineViewDefaults();
        defaults->setValue(QStringLiteral("quarantineDetailWidth"), 760);
        defaults->sync();
    }
    seedRecords({first, second});
    view->resize(1700, 800);
    view->handleItemClick(first.id, Qt::NoModifier);
    ASSERT_TRUE(eventually([&] { return paneName() == first.fileName; }));

    HeldScreenWorker worker;
    // Both file names contain this text, so the search itself gives neither photo a reason to
    // leave.
    view->setSearchText(QStringLiteral(".png"));
    ASSERT_TRUE(view->isArranging());
    view->handleItemClick(second.id, Qt::NoModifier);
    // One pass of the event loop and no polling: the pane has to follow the click without help
    // from the held worker.
    QApplication::processEvents();
    EXPECT_EQ(paneName(), second.fileName);

    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    const QString identifier = QString::fromLatin1(GetParam().identifier);
    QPushButton *control = paneButton(identifier.isEmpty() ? QString() : identifier, QString::fromLatin1(GetParam().title));
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
    // The opener holds a reference to the local list, so it is cleared once the click has
    // returned.
    ui::setFileOpenerForTesting({});

    // True only with both the record in the store and its stored file on disk. Its negation
    // therefore holds as soon as one of them is gone, which is why the restore and delete cases
    // also check a file by themselves.
    const auto stillQuarantined = [this](const QuarantineRecord &record) {
        for (const QuarantineRecord &kept : state->quarantine())
            if (kept.id == record.id)
                return QFileInfo::exists(kept.quarantinePath);
        return false;
    };
    switch (GetParam().control) {
    case PaneControl::open: EXPECT_EQ(opened, QStringList{second.quarantinePath}); break;
    case PaneControl::restore:
        EXPECT_TRUE(eventually([&] { return QFileInfo::exists(second.originalPath) && !stillQuarantined(second); }));
        break;
    case PaneControl::deleteFile:
        // The click must have asked for confirmation exactly once before the deletion is waited
        // for.
        ASSERT_EQ(confirmations.size(), 1);
        EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(second.quarantinePath) && !stillQuarantined(second); }));
        break;
    case PaneControl::keepInstead:
        // A swap has two halves: the second photo leaves, and its kept copy comes in, seen as a
        // record whose original path is the old keeper path.
        EXPECT_TRUE(eventually([&] {
            return !stillQuarantined(second)
                && std::any_of(state->quarantine().cbegin(), state->quarantine().cend(),
                               [&](const QuarantineRecord &kept) { return kept.originalPath == *second.keeperPath; });
        })) << state->lastError().value_or(QString()).toStdString();
        break;
    }
    // The first photo was in the pane when the arrangement began. An action taken on that older
    // state would have moved or deleted its files.
    EXPECT_TRUE(stillQuarantined(first));
    EXPECT_TRUE(QFileInfo::exists(*first.keeperPath));
    EXPECT_FALSE(QFileInfo::exists(first.originalPath));
}

// "Open" is told apart by its title, the other three by their identifiers.
INSTANTIATE_TEST_SUITE_P(Controls, PaneControlTest,
                         ::testing::Values(PaneControlCase{"open", PaneControl::open, "", "Open"},
                                           PaneControlCase{"restore", PaneControl::restore, "quarantineRestoreButton", ""},
                                           PaneControlCase{"delete", PaneControl::deleteFile, "quarantineDeleteButton", ""},
                                           PaneControlCase{"keepInstead", PaneControl::keepInstead, "keepInsteadButton", ""}),
                         [](const ::testing::TestParamInfo<PaneControlCase> &info) { return std::string(info.param.name); });

// Where a photo is shown large: the detail pane of the list, and the filmstrip's stage.
struct LargePhotoCase {
    const char *name;
    quarantine::QuarantineDisplayMode mode;
};

class LargePhotoTest : public QuarantineBusyWorkerTest, public ::testing::WithParamInterface<LargePhotoCase> {
protected:
    // The clip is written before the records are seeded, so it is there for any look-up. The wait
    // at the end leaves the photo without a clip on show, so a Play Live button seen later can't
    // be left over from the setup.
    void SetUp() override
    {
        QuarantineBusyWorkerTest::SetUp();
        plain = photo(QStringLiteral("plain.png"), 1);
        live = photo(QStringLiteral("live.png"), 2);
        // Its motion clip lies beside it, named after it.
        writeFile(live.quarantinePath + QStringLiteral(".qt"), "clip");
        seedRecords({plain, live});
        view->findChild<QToolButton *>(QStringLiteral("quarantineDisplayMode-") + quarantine::rawValue(GetParam().mode))
            ->click();
        view->handleItemClick(plain.id, Qt::NoModifier);
        ASSERT_TRUE(eventually([&] { return shownPreview() && shownPreview()->path() == plain.quarantinePath; }));
    }

    // The two places have different widget types; the cast gives both branches the common type
    // QWidget.
    [[nodiscard]] QWidget *large() const
    {
        return GetParam().mode == quarantine::QuarantineDisplayMode::list ? static_cast<QWidget *>(view->detailPane())
                                                                           : view->filmstripStage();
    }
    // Visibility is asked relative to the large area, so a preview hidden inside it is passed
    // over. Returns nullptr when none is left, which callers have to check.
    [[nodiscard]] previews::FittedImagePreview *shownPreview() const
    {
        for (auto *preview : large()->findChildren<previews::FittedImagePreview *>())
            if (preview->isVisibleTo(large()))
                return preview;
        return nullptr;
    }
    // Also false when there is no preview at all, so a test that expects false first asserts that
    // a preview is shown.
    [[nodiscard]] bool showsPlayLive() const
    {
        auto *playLive = shownPreview() ? shownPreview()->findChild<QPushButton *>(QStringLiteral("imagePlayLive")) : nullptr;
        return playLive && playLive->isVisibleTo(shownPreview());
    }

    QuarantineRecord plain;
    QuarantineRecord live;
};

TEST_P(LargePhotoTest, TheLiveClipIsFilledInLaterWithoutMovingAnything)
{
    // The look-up stats files and searches the store, off the main thread: held, the photo
    // shows at once and only its Live part waits.
    HeldScreenWorker lookup(&lookups);
    view->handleItemClick(live.id, Qt::NoModifier);
    QApplication::processEvents();
    ASSERT_NE(shownPreview(), nullptr);
    EXPECT_EQ(shownPreview()->path(), live.quarantinePath);
    EXPECT_FALSE(showsPlayLive());
    // Place and identity are both noted before the release: a preview rebuilt at the same place
    // would pass a check of the geometry alone.
    const QRect before = shownPreview()->geometry();
    const previews::FittedImagePreview *waiting = shownPreview();

    lookup.release();
    ASSERT_TRUE(eventually([&] { return showsPlayLive(); }));
    // Layout changes arrive as posted events; without this pass a shift caused by the button might
    // not have happened yet when the geometry is compared.
    QApplication::processEvents();
    EXPECT_EQ(shownPreview(), waiting) << "the picture is not made again";
    // The preview, and so what lies below and around it, stays where it was: the stage centres
    // it, so a row grown by the Live button would have moved it.
    EXPECT_EQ(shownPreview()->geometry(), before);
}

// The reverse of the test above: the arrangement is held and the look-up runs freely.
TEST_P(LargePhotoTest, TheLiveClipDoesNotWaitForAnArrangement)
{
    HeldScreenWorker worker;
    view->setSearchText(QStringLiteral(".png"));
    ASSERT_TRUE(view->isArranging());
    view->handleItemClick(live.id, Qt::NoModifier);
    EXPECT_TRUE(eventually([&] { return showsPlayLive(); }, 10000));
    // Still arranging after the button appeared, so the clip can't have come with a finished
    // arrangement.
    EXPECT_TRUE(view->isArranging());
}

INSTANTIATE_TEST_SUITE_P(Places, LargePhotoTest,
                         ::testing::Values(LargePhotoCase{"detailPane", quarantine::QuarantineDisplayMode::list},
                                           LargePhotoCase{"filmstripStage", quarantine::QuarantineDisplayMode::filmstrip}),
                         [](const ::testing::TestParamInfo<LargePhotoCase> &info) { return std::string(info.param.name); });

// Records that leave the store, or move, while an arrangement waits.
class LeavingRecordTest : public QuarantineBusyWorkerTest {
protected:
    // The sizes 1000, 200 and 30 give every subset its own sum, so a byte total tells which
    // records were counted.
    void SetUp() override
    {
        QuarantineBusyWorkerTest::SetUp();
        seed({{QStringLiteral("a.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 1000},
              {QStringLiteral("b.pdf"), QuarantineSource::rules, QStringLiteral("document"), 200},
              {QStringLiteral("c.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 30}});
    }
};

TEST_F(LeavingRecordTest, ARestoredRecordLeavesTheListTheCountsAndTheSelectionAtOnce)
{
    const QuarantineRecord restored = recordNamed(QStringLiteral("a.pdf"));
    view->handleItemClick(restored.id, Qt::NoModifier);
    view->handleItemClick(recordNamed(QStringLiteral("b.pdf")).id, Qt::ControlModifier);
    ASSERT_EQ(view->selection().ids.size(), 2);

    HeldScreenWorker worker;
    (void)state->restore(restored);
    // The restore finishes in the background; the store going from three records to two marks the
    // moment the screen is judged.
    ASSERT_TRUE(eventually([&] { return state->quarantine().size() == 2; }));
    // No arrangement came: what follows is the main thread's own doing.
    ASSERT_TRUE(view->isArranging());
    // The later seeded record comes first, so with a.pdf gone the order is c, b.
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("c.pdf"), QStringLiteral("b.pdf")}));
    // 200 + 30; with a.pdf still counted it would be 1230.
    EXPECT_EQ(view->presentBytes(), 230);
    // Six characters cover the shown and total counts and leave the rest of the line out of the
    // comparison.
    EXPECT_EQ(labelText(view.get(), QStringLiteral("quarantineCountLine")).left(6), QStringLiteral("2 of 2"));
    // Only the restored record drops out of the selection; b.pdf stays chosen.
    EXPECT_EQ(view->selection().ids, QSet<QUuid>{recordNamed(QStringLiteral("b.pdf")).id});
    EXPECT_NE(view->selection().focused, restored.id);
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("1 selected"));
    EXPECT_NE(labelText(view->detailPane(), QStringLiteral("quarantineDetailName")), restored.fileName);
}

TEST_F(LeavingRecordTest, AMovedRecordsMenuActsOnItsNewPath)
{
    // A copy taken before the move, so its path stays the old one to compare with.
    const QuarantineRecord before = recordNamed(QStringLiteral("b.pdf"));
    const QString kept = userFolder + QStringLiteral("/Kept");
    QDir().mkpath(kept);

    HeldScreenWorker worker;
    (void)state->moveQuarantinedFiles({before.id}, kept);
    // The file name survives the move, so the record is looked up by it again until its stored
    // path differs.
    ASSERT_TRUE(eventually([&] { return recordNamed(before.fileName).quarantinePath != before.quarantinePath; }));
    const QString movedTo = recordNamed(before.fileName).quarantinePath;
    ASSERT_TRUE(movedTo.startsWith(kept));
    // No arrangement has delivered the new path to the rows, so the menu has to get it another
    // way.
    ASSERT_TRUE(view->isArranging());

    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    chooseFromRowMenu(before.fileName, QStringLiteral("Open with Default App"));
    ui::setFileOpenerForTesting({});
    // Exactly one file opened, at the new path; a menu working from the row's earlier record would
    // give the old one.
    EXPECT_EQ(opened, QStringList{movedTo});
}

} // namespace
} // namespace vellomar::testing

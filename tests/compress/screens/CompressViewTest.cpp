/*
 * Drives the compress screen as a user would, by clicks, keys, drops and slider steps, and checks
 * both what its widgets show and what the engine and the stored settings then hold. Widgets are
 * found by object name, so those names are part of what the tests rely on. Changes travel both
 * ways: input on the view reaches the engine, and the engine's signals refresh the view. Runs and
 * folder searches go on after the call that starts them, so tests set up a signal spy first or
 * wait on a condition before they look at the result.
 */
#include "compress/CompressTestSupport.h"
#include "state/AppStateTestSupport.h"

#include "compress/screens/CompressDropZone.h"
#include "compress/screens/CompressQueueList.h"
#include "compress/screens/CompressQueueRow.h"
#include "compress/screens/CompressView.h"
#include "platform/ByteCountText.h"
#include "settings/CompressionSettingsCard.h"
#include "support/HeldFileOperation.h"
#include "support/PlaceWatch.h"
#include "support/ScreenTestSupport.h"
#include "ui/CompressionPolicyPicker.h"
#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QCheckBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace vellomar;
using namespace vellomar::compress;
using vellomar::compress::screens::CompressDropZone;
using vellomar::compress::screens::CompressQueueList;
using vellomar::compress::screens::CompressQueueRow;
using vellomar::compress::screens::CompressView;
using vellomar::testing::AppStateFixture;
namespace fixtures = vellomar::media::testing;

namespace {

// Gives each test a fresh state, a temporary folder and a shown view on the state's own engine.
// The helpers write files into that folder and read back what the screen shows.
class CompressViewTest : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        // The state has to exist before the next lines, because engine() reaches the compression
        // controller through it.
        makeState();
        folder = compress::testing::makeFolder();
        // Under this policy a press of the run button starts the run at once. Tests that want the
        // confirmation choose permanent deletion themselves.
        setPolicy(CompressionOriginalPolicy::keep);
        view = std::make_unique<CompressView>(*state, engine());
        view->resize(900, 1400);
        view->show();
    }
    void TearDown() override
    {
        // The view was built on the state and its engine, so it goes before the base fixture tears
        // down.
        view.reset();
        AppStateFixture::TearDown();
    }

    CompressionController &engine() const { return state->compression(); }
    void setPolicy(CompressionOriginalPolicy policy) const
    {
        // A copy is changed and handed back whole, so the other settings keep their values and the
        // engine gets one change.
        auto settings = engine().settings();
        settings.originalPolicy = policy;
        engine().setSettings(settings);
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // A missing widget is recorded as a failure under its name, and null is still returned.
        // Tests that go on to use a pointer in a way that matters assert on it themselves.
        T *widget = view->findChild<T *>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QString photo(const QString &name, int width = 640, int height = 480) const
    {
        return compress::testing::writePhoto(folder->filePath(name), width, height);
    }
    QString movie(const QString &name, int frames = 12) const
    {
        fixtures::MovieSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.frames = frames;
        EXPECT_EQ(fixtures::writeMovie(folder->filePath(name), spec), QString());
        return folder->filePath(name);
    }
    QString document(const QString &name) const
    {
        const QString path = folder->filePath(name);
        vellomar::testing::writeBytes(path, "just some words");
        return path;
    }
    void drop(const QStringList &paths) const
    {
        // Hands the data straight to the drop zone, as file URLs, without simulating the drag
        // events that would lead up to it.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        find<CompressDropZone>(QStringLiteral("compressDropZone"))->addDropped(data);
    }
    // `count` one-byte photos (queued like any photo: the kind comes from the name) in
    // `folder`/s<k>, a hundred a folder, named p00000.jpg, p00001.jpg, …
    QStringList tinyPhotos(const QString &folderName, int count) const
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            // Photo 250, for example, is s2/p00250.jpg. The number runs on across the folders, so
            // every file name is unique and sorts in the order of creation.
            const QString sub = QStringLiteral("%1/s%2").arg(folder->filePath(folderName)).arg(i / 100);
            // A folder is made when its first photo comes up, at 0, 100, 200 and so on; the next
            // 99 writes count on it.
            if (i % 100 == 0)
                QDir().mkpath(sub);
            paths.append(QStringLiteral("%1/p%2.jpg").arg(sub).arg(i, 5, 10, QLatin1Char('0')));
            vellomar::testing::writeBytes(paths.last(), "x");
        }
        return paths;
    }
    CompressQueueList *queueList() const { return find<CompressQueueList>(QStringLiteral("compressQueueList")); }
    // The rows built and shown, by file name, in queue order.
    QStringList shownRowNames() const
    {
        QStringList names;
        // A built row may be hidden at the moment, so it is left out unless it is visible.
        for (CompressQueueRow *row : queueList()->builtRows())
            if (row->isVisible())
                names.append(row->accessibleName());
        return names;
    }
    // The queued file whose remove button has the focus, or nothing.
    QString focusedRowName() const
    {
        // The focus sits on a button inside a row, so the search climbs through the parents until
        // it meets the row. With no focus at all the loop does not start and the name is empty.
        for (QObject *object = QApplication::focusWidget(); object; object = object->parent())
            if (auto *row = qobject_cast<CompressQueueRow *>(object))
                return row->accessibleName();
        return {};
    }
    // Whether the row of `name` lies wholly inside the list's visible part.
    bool whollyInSight(const QString &name) const
    {
        // The row's geometry is compared with the viewport's rectangle as it stands, so this
        // relies on rows being placed in the viewport's coordinates. A file whose row is not built
        // counts as out of sight.
        for (CompressQueueRow *row : queueList()->builtRows())
            if (row->accessibleName() == name)
                return queueList()->viewport()->rect().contains(row->geometry());
        return false;
    }
    QPushButton *runButton() const { return find<QPushButton>(QStringLiteral("compressRunButton")); }
    // The whole style sheet is returned and compared with cssOf, so a label passes only if the
    // colour is all that its sheet sets.
    QString colorOf(const QWidget *widget) const { return widget->styleSheet(); }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<CompressView> view;
};

// Counts the events of one type that reach the objects it filters.
class EventCounter final : public QObject {
public:
    // The count belongs to the caller and is held by reference, so it must outlive the counter.
    EventCounter(QEvent::Type type, int &count) : m_type(type), m_count(count) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // False lets the event go on to its widget, so counting does not change what the widget
        // does.
        return false;
    }

private:
    QEvent::Type m_type;
    int &m_count;
};

QString cssOf(const QColor &color)
{
    return QStringLiteral("color: %1;").arg(ui::cssColor(color));
}

} // namespace

TEST_F(CompressViewTest, AnEmptyQueueShowsNoCardAndADisabledRunButton)
{
    EXPECT_FALSE(find(QStringLiteral("compressQueue"))->isVisible());
    EXPECT_EQ(runButton()->text(), QStringLiteral("Compress"));
    EXPECT_FALSE(runButton()->isEnabled());
    // The second button of the picker is "Just the photo". Buttons are taken by position, so a new
    // order in the picker would break this.
    find(QStringLiteral("compressTreatmentPicker"))->findChildren<QPushButton *>()[1]->click();
    EXPECT_EQ(runButton()->text(), QStringLiteral("Convert"));
    EXPECT_FALSE(runButton()->isEnabled());
}

TEST_F(CompressViewTest, TheQueueHeadlineCountsRowsBytesAndKinds)
{
    const QStringList files = {photo(QStringLiteral("a.jpg")), movie(QStringLiteral("b.mov")),
                               movie(QStringLiteral("c.mov"))};
    engine().add(files);
    ASSERT_TRUE(find(QStringLiteral("compressQueue"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressQueueHeadline"))->text(),
              QStringLiteral("3 queued · ") + platform::formatByteCount(engine().totalBytes()));
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressQueueBreakdown"))->text(), QStringLiteral("1 photo · 2 videos"));
    EXPECT_EQ(runButton()->text(), QStringLiteral("Compress 3 files"));
    EXPECT_TRUE(runButton()->isEnabled());
    EXPECT_EQ(view->findChildren<CompressQueueRow *>().size(), 3);
    // This label carries the names of the whole queue, one a line, for automation; the rows
    // themselves are built only as needed.
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressQueueNames"))->text(), QStringLiteral("a.jpg\nb.mov\nc.mov"));

    // Every runnable row counts under "Just the photo" too.
    auto settings = engine().settings();
    settings.photoTreatment = PhotoTreatment::stillOnly;
    engine().setSettings(settings);
    // The count includes the two movies: the label follows the number of runnable rows and the
    // treatment, not the kinds of file.
    EXPECT_EQ(runButton()->text(), QStringLiteral("Convert 3 photos"));
}

TEST_F(CompressViewTest, DeletingOriginalsForGoodIsConfirmedOnEveryPress)
{
    const QString file = photo(QStringLiteral("a.jpg"), 1200, 900);
    engine().add({file});
    setPolicy(CompressionOriginalPolicy::deletePermanently);
    // Two rounds, each cancelled, show that an earlier answer is not remembered and that
    // cancelling leaves the row pending and the file in place.
    for (int press = 0; press < 2; ++press) {
        runButton()->click();
        QMessageBox *box = view->confirmation();
        ASSERT_NE(box, nullptr) << press;
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), QStringLiteral("Delete originals permanently?"));
        // Return and Escape both lead to Cancel, so neither key can start a deletion by habit.
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(box->escapeButton(), box->defaultButton());
        EXPECT_FALSE(engine().progress().isRunning);
        box->defaultButton()->click();
        EXPECT_FALSE(box->isVisible());
        EXPECT_FALSE(engine().progress().isRunning);
        ASSERT_EQ(engine().outcomes().size(), 1);
        EXPECT_EQ(engine().outcomes().first().status.kind, CompressionStatus::Kind::pending);
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    runButton()->click();
    QMessageBox *box = view->confirmation();
    ASSERT_NE(box, nullptr);
    // The spy is in place before the click that starts the run, so that the signal cannot be
    // missed.
    QSignalSpy finished(&engine(), &CompressionController::runFinished);
    box->findChild<QPushButton *>(QStringLiteral("compressDeleteOriginalsButton"))->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(engine().outcomes().first().status.kind, CompressionStatus::Kind::finished);
}

TEST_F(CompressViewTest, TheQualitySliderShowsItsPercentAndDescription)
{
    // A slider step is worth 5 percent: 8 gives 0.40, 9 gives 0.45 and 14 gives 0.70. The cases
    // sit at the edges where the description changes.
    const struct {
        int step;
        double quality;
        const char *percent;
        const char *startsWith;
    } cases[] = {{8, 0.40, "40%", "Small files"}, {9, 0.45, "45%", "The usual choice"},
                 {14, 0.70, "70%", "Close to the original"}};
    auto *slider = find<QSlider>(QStringLiteral("compressQualitySlider"));
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.percent);
        slider->setValue(testCase.step);
        // Compared with a tolerance, since a fraction such as 0.45 has no exact binary form. The
        // next line reads the settings back from the store, which shows that moving the slider
        // saves as well.
        EXPECT_NEAR(engine().settings().photoQuality, testCase.quality, 1e-9);
        EXPECT_NEAR(CompressionSettings::load().photoQuality, testCase.quality, 1e-9);
        QStringList texts;
        // The labels are searched by text and only among those shown, so a hidden label with the
        // right words does not pass.
        for (QLabel *label : vellomar::testing::shownChildren<QLabel>(view.get(), QString()))
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(QString::fromUtf8(testCase.percent)));
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString &text) {
            return text.startsWith(QString::fromUtf8(testCase.startsWith));
        }));
    }
}

TEST_F(CompressViewTest, ShowingTheScreenNeverWritesTheSettings)
{
    // The view from SetUp is dropped so that a new one is built with the odd value already in
    // place. If filling in the slider counted as a user's change, the slider's own value would
    // replace 1.7.
    view.reset();
    auto settings = engine().settings();
    settings.photoQuality = 1.7; // only an edited store holds this
    engine().setSettings(settings);
    view = std::make_unique<CompressView>(*state, engine());
    view->show();
    // Exact equality is meant here: the very value that was set must come back, not one rounded to
    // a slider step.
    EXPECT_EQ(engine().settings().photoQuality, 1.7);
    EXPECT_EQ(CompressionSettings::load().photoQuality, 1.7);
}

TEST_F(CompressViewTest, JustThePhotoSwapsTheQualityAndLivePhotoPartsForItsOwnTexts)
{
    // isVisible() is also false when a parent is hidden, so this holds whether the screen hides
    // the control or the part around it.
    auto isShown = [this](const QString &name) { return find(name)->isVisible(); };
    auto textShown = [this](const QString &start) {
        for (QLabel *label : vellomar::testing::shownChildren<QLabel>(view.get(), QString()))
            if (label->text().startsWith(start))
                return true;
        return false;
    };
    EXPECT_TRUE(isShown(QStringLiteral("compressQualitySlider")));
    EXPECT_TRUE(isShown(QStringLiteral("compressLivePhotoToggle")));
    EXPECT_FALSE(textShown(QStringLiteral("The picture itself is kept at full quality.")));
    find(QStringLiteral("compressTreatmentPicker"))->findChildren<QPushButton *>()[1]->click();
    EXPECT_EQ(engine().settings().photoTreatment, PhotoTreatment::stillOnly);
    EXPECT_FALSE(isShown(QStringLiteral("compressQualitySlider")));
    EXPECT_FALSE(isShown(QStringLiteral("compressLivePhotoToggle")));
    EXPECT_TRUE(isShown(QStringLiteral("compressStripMetadataToggle")));
    EXPECT_TRUE(isShown(QStringLiteral("compressFormatPicker")));
    EXPECT_TRUE(textShown(QStringLiteral("The picture itself is kept at full quality.")));
    EXPECT_TRUE(textShown(QStringLiteral("A motion clip is only claimed")));
    EXPECT_TRUE(textShown(QStringLiteral("Keep the picture at full quality")));
}

TEST_F(CompressViewTest, DuringARunTheQueueIsLockedButSettingsAndDropsStillWorkAndStopEndsIt)
{
    auto settings = engine().settings();
    // The movie is 1280 x 720, above the 480p box, so it is really encoded and not refused; its 60
    // frames give the run time to be looked at.
    settings.videoPreset = VideoCompressionPreset::p480;
    engine().setSettings(settings);
    engine().add({movie(QStringLiteral("long.mov"), 60)});
    // Shows at the end that the checks below ran at all; without it a run that ended too early
    // would pass unseen.
    bool checked = false;
    bool posted = false;
    const auto whileWorking = [&] {
        checked = true;
        EXPECT_FALSE(find<QPushButton>(QStringLiteral("compressClearButton"))->isEnabled());
        EXPECT_FALSE(find<QPushButton>(QStringLiteral("compressChooseButton"))->isEnabled());
        EXPECT_FALSE(find<QToolButton>(QStringLiteral("compressRemoveButton"))->isEnabled());
        EXPECT_FALSE(runButton()->isEnabled());
        EXPECT_TRUE(find(QStringLiteral("compressCancelButton"))->isVisible());
        EXPECT_TRUE(find(QStringLiteral("compressProgressBar"))->isVisible());
        EXPECT_TRUE(find(QStringLiteral("compressQualitySlider"))->isEnabled());
        EXPECT_TRUE(find(QStringLiteral("compressionPolicyPicker"))->isEnabled());
        // A drop is taken during the run: the new photo joins the movie as a second row.
        drop({photo(QStringLiteral("late.jpg"))});
        EXPECT_EQ(engine().outcomes().size(), 2);
        // Last in the function, as the checks above hold only while the run goes on.
        find<QPushButton>(QStringLiteral("compressCancelButton"))->click();
    };
    // Looked at once the row is being worked on, outside the engine's own signal.
    QObject::connect(&engine(), &CompressionController::outcomesChanged, view.get(), [&] {
        // The signal comes more than once, and the drop above sends it again. The flag makes sure
        // that the checks are posted a single time, when the first row begins.
        if (posted || engine().outcomes().first().status.kind != CompressionStatus::Kind::working)
            return;
        posted = true;
        // A zero timer runs from the event loop, after every slot of this signal has returned, so
        // the screen has already caught up with the engine.
        QTimer::singleShot(0, view.get(), whileWorking);
    });
    QSignalSpy finished(&engine(), &CompressionController::runFinished);
    runButton()->click();
    // The wait returns as soon as the run ends; the two minutes are a limit, not a delay.
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(engine().lastSummary().value_or(QString()).startsWith(QStringLiteral("Stopped.")));
    EXPECT_FALSE(find(QStringLiteral("compressCancelButton"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressSummary"))->text(), *engine().lastSummary());
    // Stopping leaves rows to run, such as the photo dropped during the run, so the button is live
    // again.
    EXPECT_TRUE(runButton()->isEnabled());
}

TEST_F(CompressViewTest, RowsShowFinishedInTheAccentAndFailedInOrange)
{
    const QString good = photo(QStringLiteral("good.jpg"), 1200, 900);
    const QString broken = folder->filePath(QStringLiteral("broken.jpg"));
    // The name makes it a photo for the queue, but the bytes are no picture, so it is added
    // without complaint and fails when the run tries to read it.
    vellomar::testing::writeBytes(broken, QByteArray(4000, 'x'));
    engine().add({good, broken});
    QSignalSpy finished(&engine(), &CompressionController::runFinished);
    runButton()->click();
    ASSERT_TRUE(finished.wait(60000));
    const auto rows = view->findChildren<CompressQueueRow *>();
    ASSERT_EQ(rows.size(), 2);
    // The states are asserted first, so that a wrong colour below is not mistaken for a run that
    // went otherwise than planned.
    ASSERT_EQ(engine().outcomes()[0].status.kind, CompressionStatus::Kind::finished);
    ASSERT_EQ(engine().outcomes()[1].status.kind, CompressionStatus::Kind::failed);
    EXPECT_EQ(colorOf(rows[0]->statusLabel()), cssOf(ui::color::appAccent()));
    EXPECT_EQ(colorOf(rows[1]->statusLabel()), cssOf(ui::color::orange()));
    // The failed row can be tried again; the finished one cannot.
    EXPECT_EQ(runButton()->text(), QStringLiteral("Compress 1 file"));
    EXPECT_TRUE(runButton()->isEnabled());
}

TEST_F(CompressViewTest, EachDroppedItemIsItsOwnAddition)
{
    const QString picture = photo(QStringLiteral("a.jpg"));
    const QString text = document(QStringLiteral("notes.txt"));
    drop({picture, text});
    EXPECT_EQ(engine().outcomes().size(), 1);
    // The document came last, so its note is the one left.
    EXPECT_EQ(engine().lastSummary(),
              QStringLiteral("Nothing added — Vellomar compresses photos and video, and those files are neither."));
    EXPECT_TRUE(find(QStringLiteral("compressSummary"))->isVisible());
    // The queue is emptied so that the second drop starts from the same point, with only the order
    // turned round.
    engine().clear();
    drop({text, picture});
    EXPECT_EQ(engine().outcomes().size(), 1);
    // The photo came last this time, and adding it took away the note that the document had left.
    EXPECT_EQ(engine().lastSummary(), std::nullopt);
    EXPECT_FALSE(find(QStringLiteral("compressSummary"))->isVisible());
}

TEST_F(CompressViewTest, ADragWithoutLocalFilesIsRefused)
{
    QMimeData data;
    data.setText(QStringLiteral("hello"));
    EXPECT_TRUE(CompressDropZone::localFiles(data).isEmpty());
    // A web address is a URL too, so having URLs is not enough: a drop counts only if they point
    // to local files.
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.jpg"))});
    EXPECT_TRUE(CompressDropZone::localFiles(data).isEmpty());
}

TEST_F(CompressViewTest, APolicyChosenInOnePickerShowsInTheOtherAndIsStored)
{
    // A second picker on the same engine, in another card. The two share no widget, so a choice
    // can pass between them only by way of the engine.
    settings::CompressionSettingsCard card(engine());
    auto *second = card.findChild<ui::CompressionPolicyPicker *>();
    auto *first = find<ui::CompressionPolicyPicker>(QStringLiteral("compressionPolicyPicker"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(card.objectName(), QStringLiteral("compressionSettingsSection"));
    // SetUp leaves the policy at keep, so keep comes last: each click in this list then picks a
    // policy that was not chosen before.
    for (const auto policy : {CompressionOriginalPolicy::trash, CompressionOriginalPolicy::quarantine,
                              CompressionOriginalPolicy::deletePermanently, CompressionOriginalPolicy::keep}) {
        SCOPED_TRACE(rawValue(policy).toStdString());
        first->row(policy)->click();
        EXPECT_EQ(CompressionSettings::load().originalPolicy, policy);
        for (auto *picker : {first, second}) {
            // Counting the checked rows finds a picker that marks the new row but leaves the old
            // one marked, which looking at the new row alone would miss.
            int checked = 0;
            for (auto *row : picker->findChildren<ui::CompressionPolicyRow *>())
                checked += row->isChecked() ? 1 : 0;
            EXPECT_EQ(checked, 1);
            EXPECT_TRUE(picker->row(policy)->isChecked());
        }
        // Clicking the chosen row again changes nothing.
        second->row(policy)->click();
        // An ordinary checkable button would be unchecked by the second click, leaving no policy
        // marked.
        EXPECT_TRUE(first->row(policy)->isChecked());
        EXPECT_EQ(engine().settings().originalPolicy, policy);
    }
}

TEST_F(CompressViewTest, ThePermanentDeleteTextIsOrangeInThePickerAndTheBottomBar)
{
    auto *picker = find<ui::CompressionPolicyPicker>(QStringLiteral("compressionPolicyPicker"));
    auto explanationIn = [](QWidget *row, const QString &text) -> QLabel * {
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    auto *bottom = find<QLabel>(QStringLiteral("compressPolicyExplanation"));
    // The order matters: no policy is the chosen one when its turn comes, so its row is looked at
    // first unchosen.
    for (const auto policy : {CompressionOriginalPolicy::quarantine, CompressionOriginalPolicy::keep,
                              CompressionOriginalPolicy::trash, CompressionOriginalPolicy::deletePermanently}) {
        SCOPED_TRACE(rawValue(policy).toStdString());
        const QString text = ui::CompressionPolicyPicker::explanation(policy);
        const QString expected = cssOf(policy == CompressionOriginalPolicy::deletePermanently ? ui::color::orange()
                                                                                              : ui::color::secondary());
        // In the picker whether or not the row is chosen.
        QLabel *inRow = explanationIn(picker->row(policy), text);
        ASSERT_NE(inRow, nullptr);
        EXPECT_EQ(inRow->styleSheet(), expected);
        // Only the bottom bar depends on the choice. It is read after the click and must show the
        // same words in the same colour as the row.
        picker->row(policy)->click();
        EXPECT_EQ(bottom->text(), text);
        EXPECT_EQ(bottom->styleSheet(), expected);
    }
}

TEST_F(CompressViewTest, ThePolicyExplanationIsAtMost420WideAndNarrowsWithTheWindow)
{
    auto *bottom = find<QLabel>(QStringLiteral("compressPolicyExplanation"));
    auto *run = find<QPushButton>(QStringLiteral("compressRunButton"));
    setPolicy(CompressionOriginalPolicy::deletePermanently);
    const struct {
        int windowWidth;
        bool full;
    } cases[] = {{1200, true}, {900, true}, {560, false}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.windowWidth);
        // A new window size reaches the inner widgets through layout events, so the events are run
        // and the width is then waited for.
        view->resize(row.windowWidth, 1400);
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bottom->width() <= 420 && bottom->width() > 0; }, 5000));
        if (row.full) {
            EXPECT_EQ(bottom->width(), 420);
        } else {
            EXPECT_LT(bottom->width(), 420);
        }
        // The text ends inside its bar, after the buttons.
        const QWidget *bar = bottom->parentWidget();
        // Both edges are in the coordinates of the bar, which is the label's parent. The line
        // below compares the label with the run button in the same way and relies on the two
        // sharing that parent.
        EXPECT_LE(bottom->geometry().right(), bar->width());
        EXPECT_GT(bottom->geometry().left(), run->geometry().right());
    }
}

// Each refresh paints the policy explanation in its colour again, which restyles it: counting
// those restylings counts the screen's refreshes.
TEST_F(CompressViewTest, EachEngineChangeRefreshesTheScreenOnce)
{
    QWidget *explanation = find(QStringLiteral("compressPolicyExplanation"));
    ASSERT_NE(explanation, nullptr);
    int refreshes = 0;
    EventCounter restyled(QEvent::StyleChange, refreshes);
    // Installed before the first change and with the count at 0, so restylings from building and
    // showing the view are left out.
    explanation->installEventFilter(&restyled);

    engine().add({photo(QStringLiteral("a.jpg"))});
    // Exactly one: 0 would mean that the screen missed the change, and 2 that it did the same work
    // twice.
    EXPECT_EQ(refreshes, 1);

    refreshes = 0;
    auto settings = engine().settings();
    // Picks a value on the other side of 0.5, so it differs from whatever is set: 0.65 becomes 0.4
    // and 0.45 becomes 0.6. Setting an equal value would be no change to count.
    settings.photoQuality = settings.photoQuality > 0.5 ? 0.4 : 0.6;
    engine().setSettings(settings);
    EXPECT_EQ(refreshes, 1);

    // A change elsewhere in the program shows nothing new here.
    refreshes = 0;
    Q_EMIT state->changed();
    EXPECT_EQ(refreshes, 0);
}

// A long queue builds only the rows in sight, whichever part of it is shown; the list stops
// growing at its most rows, so more rows move nothing below it; the automation element still
// names every file.
TEST_F(CompressViewTest, ALongQueueBuildsOnlyTheRowsInSight)
{
    const QStringList files = tinyPhotos(QStringLiteral("many"), 3000);
    // Ten files are held back and added later, to see that a list already at its full height does
    // not push the page down.
    engine().add(files.mid(0, 2990));
    ASSERT_EQ(engine().outcomes().size(), 2990);
    // Delivers the waiting layout requests at once, so positions and heights are final before they
    // are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto built = [this] { return view->findChildren<CompressQueueRow *>().size(); };
    // One more than the most rows shown, because a list scrolled to between two rows shows a part
    // of one at each end.
    EXPECT_LE(built(), CompressQueueList::kMostRowsShown + 1);
    EXPECT_EQ(shownRowNames().first(), QStringLiteral("p00000.jpg"));
    // The pitch is the distance from one row to the next; the last row has nothing after it, so
    // the list is one pixel short of full pitches. Five rows at a pitch of 40 would give 199.
    EXPECT_EQ(queueList()->height(), CompressQueueList::kMostRowsShown * queueList()->rowPitch() - 1);
    const QWidget *settingsCard = find(QStringLiteral("compressTreatmentPicker"));
    // Measured from the view's corner, so a shift of any widget in between shows up as well.
    const QPoint settingsAt = settingsCard->mapTo(view.get(), QPoint());

    engine().add(files.mid(2990));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(settingsCard->mapTo(view.get(), QPoint()), settingsAt);
    // 3000 names are parted by 2999 line breaks, so the label names the whole queue while only a
    // few rows are built.
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressQueueNames"))->text().count(QLatin1Char('\n')), 2999);
    EXPECT_TRUE(find<QLabel>(QStringLiteral("compressQueueNames"))->text().endsWith(QStringLiteral("p02999.jpg")));

    // The middle, the end and back to the start, so that rows are built for files far from those
    // shown before.
    for (const qsizetype row : {qsizetype(1500), qsizetype(2999), qsizetype(0)}) {
        SCOPED_TRACE(row);
        queueList()->scrollToRow(row);
        const QString name = QStringLiteral("p%1.jpg").arg(row, 5, 10, QLatin1Char('0'));
        EXPECT_TRUE(shownRowNames().contains(name));
        EXPECT_TRUE(whollyInSight(name));
        EXPECT_LE(built(), CompressQueueList::kMostRowsShown + 1);
    }
    // A row built for another file shows that file's status and can remove it.
    queueList()->scrollToRow(2000);
    // The last row built near row 2000, whichever file it stands for. Its name is kept before the
    // click, since the row may go or serve another file afterwards.
    CompressQueueRow *row = queueList()->builtRows().last();
    const QString name = row->accessibleName();
    row->removeButton()->click();
    EXPECT_EQ(engine().outcomes().size(), 2999);
    EXPECT_FALSE(shownRowNames().contains(name));
}

// The rows' remove buttons are reached by keyboard through the whole queue, each scrolled
// into sight with its focus shown; removing the focused row hands the focus to the next, and
// Tab past either end leaves the list.
TEST_F(CompressViewTest, KeysReachEveryRowAndRemovingKeepsThePlace)
{
    engine().add(tinyPhotos(QStringLiteral("keys"), 40));
    // Qt gives the keyboard focus to a widget only in the active window, so without this the key
    // presses below would have no place to go.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto *clear = find<QPushButton>(QStringLiteral("compressClearButton"));
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00000.jpg"));
    // The first Tab reached row 0, so twelve more end on row 12. The focused widget is asked for
    // anew at each step, because the focus has moved on.
    for (int step = 1; step <= 12; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00012.jpg"));
    EXPECT_TRUE(whollyInSight(QStringLiteral("p00012.jpg")));
    EXPECT_TRUE(QApplication::focusWidget()->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00039.jpg"));
    EXPECT_TRUE(whollyInSight(QStringLiteral("p00039.jpg")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00038.jpg"));
    // Space presses the focused remove button, here of p00038. Of 40 files 39 are left, and the
    // focus goes to p00039, which moved into its place.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(engine().outcomes().size(), 39);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00039.jpg"));
    EXPECT_TRUE(whollyInSight(QStringLiteral("p00039.jpg")));

    // p00039 is the last row, so Tab has no further row to go to.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedRowName(), QString());
    // The focus has gone to some other widget and is not lost, so a keyboard user can go on from
    // there.
    EXPECT_NE(QApplication::focusWidget(), nullptr);

    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(focusedRowName(), QStringLiteral("p00000.jpg"));
    // From the first row Shift+Tab goes back to the button before the list, the one from which Tab
    // went in.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), clear);
}

// Stopping a folder search takes its line away without anything of the page coming under the
// pointer that pressed "Stop", and without moving the run button.
TEST_F(CompressViewTest, StoppingAFolderSearchBringsNothingUnderThePointer)
{
    const QString trip = folder->filePath(QStringLiteral("Trip"));
    (void)tinyPhotos(QStringLiteral("Trip"), 3);
    // The check below waits for paints, and a window that is not on the screen yet gets none.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // The search waits at its first look into the folder, so it is still running when clicked.
    vellomar::testing::HeldFileOperation held([&trip](platform::FileOperation operation, const QString &path) {
        // Holds back reads inside the dropped folder and lets other file operations through, so
        // the rest of the program is not stopped with the search.
        return operation == platform::FileOperation::Read && path.startsWith(trip);
    });
    drop({trip});
    // From here on the search is known to be under way and unable to finish, so the click cannot
    // come too late.
    ASSERT_TRUE(held.waitUntilHeld());
    auto *stop = find<QPushButton>(QStringLiteral("compressStopAddingButton"));
    QWidget *bar = find(QStringLiteral("compressBottomBar"));
    ASSERT_TRUE(stop->isVisible());
    vellomar::testing::PlaceWatch places(view.get());
    places.keep(runButton(), QStringLiteral("the run button"));
    places.lookAtPaintsOf({runButton(), bar});
    // Taken before the click, since the button goes away with its line, and in the view's
    // coordinates, which childAt needs.
    const QPoint stopCentre = stop->mapTo(view.get(), stop->rect().center());

    QTest::mouseClick(stop, Qt::LeftButton);
    // Let go only after the click, so Stop is handled while the search is still running; the
    // search can then come to its end.
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !engine().adding().isAdding; }));
    const int looked = places.looks();
    // Waits for a look made after the search has ended, so that a late layout or paint is
    // included; the look after it takes in the final places.
    ASSERT_TRUE(QTest::qWaitFor([&] { return places.looks() > looked; }));
    places.look();
    EXPECT_TRUE(places.moved().isEmpty()) << places.moved().join(QStringLiteral(", ")).toStdString() << " moved";
    // childAt gives null where the view has no child. The pointer must be over the bottom bar or
    // something inside it, so that a second click does not hit a control of the page.
    QWidget *under = view->childAt(stopCentre);
    EXPECT_TRUE(under && (under == bar || bar->isAncestorOf(under)))
        << "the pointer that pressed “Stop” is now over " << (under ? under->metaObject()->className() : "nothing");
}

// A dropped folder is searched while the screen stays live: the search and its Stop show at
// once, rows come as they are found, and Stop keeps the rows shown.
TEST_F(CompressViewTest, ADroppedFolderShowsItsSearchAndStopKeepsTheRows)
{
    const QString trip = folder->filePath(QStringLiteral("Trip"));
    const QStringList photos = tinyPhotos(QStringLiteral("Trip"), 3000);
    // Watches from before the drop, so that the first rows found cannot slip by.
    QSignalSpy rows(&engine(), &CompressionController::outcomesChanged);
    drop({trip});
    // Back from the drop before the folder was walked.
    EXPECT_TRUE(engine().outcomes().isEmpty());
    EXPECT_TRUE(find(QStringLiteral("compressAddingRow"))->isVisible());
    EXPECT_TRUE(find<ui::ElidedLabel>(QStringLiteral("compressAddingText"))->fullText().contains(QStringLiteral("“Trip”")));
    // Returns at the first change to the rows, while most of the folder is still to be searched.
    ASSERT_TRUE(rows.wait(60000));
    const qsizetype shown = engine().outcomes().size();
    ASSERT_GT(shown, 0);
    // Fewer rows than the 3000 files show that the search is not over. Otherwise Stop would have
    // nothing to stop and the checks below would prove nothing.
    ASSERT_LT(shown, photos.size());
    EXPECT_TRUE(find(QStringLiteral("compressQueue"))->isVisible());
    find<QPushButton>(QStringLiteral("compressStopAddingButton"))->click();
    // Looked at right after the click, with no events run in between: the line has to go at once,
    // not when the search has wound down.
    EXPECT_FALSE(find(QStringLiteral("compressAddingRow"))->isVisible());
    // Stop neither takes away rows already shown nor lets in more that had been found.
    EXPECT_EQ(engine().outcomes().size(), shown);
    EXPECT_EQ(find<QLabel>(QStringLiteral("compressQueueNames"))->text().split(QLatin1Char('\n')).size(), shown);
    // Stopping is the user's own choice, so it leaves no note behind.
    EXPECT_FALSE(find(QStringLiteral("compressSummary"))->isVisible());
}

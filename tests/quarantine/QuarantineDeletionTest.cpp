/*
 * Deletes quarantined files through the view with simulated clicks and keys, then checks both the
 * record list and the disk. The question box is modal and can hold up the click that opens it, so
 * a test arms answerNextQuestion first; its timer fires inside the box's own event loop, copies
 * what the box shows into `question` and presses a button. One scenario is repeated from three
 * entry points, and a table checks the wording without a view. The closing tests use a real
 * picture to check double-clicks, worker results that arrive after the view is destroyed, and
 * keyboard focus.
 */
#include "QuarantineViewFixture.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QuarantineManifest.h"
#include "previews/FittedImagePreview.h"
#include "previews/FittedPictureBox.h"
#include "quarantine/FilmstripStage.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

// Permanent deletion from the Quarantine screen always asks, acts only on what was asked
// about, and the painted controls act like push buttons.
namespace vellomar::testing {
namespace {

// What the deletion question showed, and how the test answered it.
struct Question {
    bool asked = false;
    QString text;
    QString detail;
    bool cancelIsDefault = false;
};

class QuarantineDeletionTest : public QuarantineViewTest {
protected:
    // Answers the next "Delete … permanently?" box as a user would: the "Delete" button, or
    // Escape. `whileOpen` runs first, with the box on screen.
    void answerNextQuestion(bool erase, std::function<void()> whileOpen = {})
    {
        auto *timer = new QTimer(view.get());
        // An interval of zero fires whenever the event loop has nothing else to do, including the
        // nested loop of a modal box. That gives the test control while the click that opened the
        // box has not yet returned.
        timer->setInterval(0);
        // `erase` and `whileOpen` are copied because the slot runs after this method has returned.
        // What `whileOpen` itself captures by reference must live until the box is answered.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, erase, whileOpen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Another modal widget, or a box not yet on screen, leaves the timer running, so the
            // check is repeated on the next pass.
            if (!box || box->objectName() != QStringLiteral("quarantineDeleteConfirmation") || !box->isVisible())
                return;
            // Stopped before `whileOpen`, which may run the event loop itself: a timer still
            // running would fire again and answer the box too early. deleteLater is used because
            // this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            question.asked = true;
            question.text = box->text();
            question.detail = box->informativeText();
            question.cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
            if (whileOpen)
                whileOpen();
            if (!erase) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Delete"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        timer->start();
    }

    // The real question box, not the fixture's counting stand-in.
    void useTheRealQuestion() { view->setDeletionConfirmation({}); }

    // Finds the row by the record's id and returns the painted part's rectangle in viewport
    // coordinates, ready for a simulated click. A part the row does not have gives an empty
    // rectangle, which callers check before they use its centre.
    [[nodiscard]] QRect partRect(const QString &name, quarantine::RowPart part) const
    {
        quarantine::QuarantineListView *list = view->listView();
        const int row = list->recordModel().rowOf(recordNamed(name).id);
        for (const quarantine::RowButton &button : list->rowLayout(row).buttons)
            if (button.part == part)
                return button.rect;
        if (part == quarantine::RowPart::selectionToggle)
            return list->rowLayout(row).toggle;
        return {};
    }

    Question question;
};

// The three single-file deletions of the screen: the row menu, the detail pane's button and
// the row's painted button.
enum class DeleteFrom { rowMenu, detailPane, rowButton };

struct DeletionCase {
    const char *name;
    DeleteFrom from;
};

// The base fixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class SingleDeletionTest : public QuarantineDeletionTest, public ::testing::WithParamInterface<DeletionCase> {
protected:
    // Starts one deletion the way a user would, up to the question. An ASSERT in here leaves just
    // this method, which is why the test looks at HasFailure after its first call.
    void deleteFrom(DeleteFrom from, const QString &name)
    {
        quarantine::QuarantineListView *list = view->listView();
        switch (from) {
        case DeleteFrom::rowMenu:
            chooseFromRowMenu(name, QStringLiteral("quarantineDeletePermanentlyAction"));
            break;
        case DeleteFrom::detailPane: {
            clickRow(name);
            QPushButton *remove = nullptr;
            // From here to the end of the case `name` is the button's object name and hides the
            // file name, which clickRow above still used.
            const QString name = QStringLiteral("quarantineDeleteButton");
            for (QPushButton *button : shownChildren<QPushButton>(view->detailPane(), name))
                remove = button;
            ASSERT_NE(remove, nullptr);
            QTest::mouseClick(remove, Qt::LeftButton);
            break;
        }
        case DeleteFrom::rowButton: {
            const QRect button = partRect(name, quarantine::RowPart::deleteRecord);
            ASSERT_FALSE(button.isEmpty());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
            break;
        }
        }
    }
};

TEST_P(SingleDeletionTest, AsksFirstAndEscapeKeepsTheFile)
{
    seed({{QStringLiteral("only-copy.deb"), QuarantineSource::rules, QStringLiteral("other"), 2048}});
    view->resize(1700, 800);
    QApplication::processEvents();
    useTheRealQuestion();
    // A copy, because the path is needed for the last check, after the record has left the list.
    const QuarantineRecord record = recordNamed(QStringLiteral("only-copy.deb"));

    answerNextQuestion(false);
    deleteFrom(GetParam().from, record.fileName);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(eventually([&] { return question.asked; }, 5000));
    EXPECT_EQ(question.text, QStringLiteral("Delete \u201Conly-copy.deb\u201D permanently?"));
    EXPECT_TRUE(question.detail.contains(QStringLiteral("This cannot be undone"))) << question.detail.toStdString();
    EXPECT_TRUE(question.detail.contains(platform::formatByteCount(2048)));
    EXPECT_TRUE(question.cancelIsDefault);
    // One more turn of the event loop lets a deletion started by mistake show up before the record
    // and the file are checked.
    QApplication::processEvents();
    EXPECT_EQ(state->quarantine().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(record.quarantinePath));

    // Without this reset the wait below would take `asked` from the first round and rest on the
    // empty list alone.
    question = {};
    answerNextQuestion(true);
    deleteFrom(GetParam().from, record.fileName);
    // The deletion may finish after the box has closed, so the wait is for the answer and the
    // empty list together.
    ASSERT_TRUE(eventually([&] { return question.asked && state->quarantine().isEmpty(); }, 10000))
        << state->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(record.quarantinePath));
}

INSTANTIATE_TEST_SUITE_P(Controls, SingleDeletionTest,
                         ::testing::Values(DeletionCase{"rowMenu", DeleteFrom::rowMenu},
                                           DeletionCase{"detailPane", DeleteFrom::detailPane},
                                           DeletionCase{"rowButton", DeleteFrom::rowButton}),
                         [](const ::testing::TestParamInfo<DeletionCase> &info) {
                             // Gives readable names, such as
                             // Controls/SingleDeletionTest.AsksFirstAndEscapeKeepsTheFile/rowMenu,
                             // in place of a running index.
                             return std::string(info.param.name);
                         });

// The set to delete is fixed when the question is asked. Two records are listed, a third arrives
// while the box is open, and confirming leaves 3 - 2 = 1 record: the newcomer, which the question
// did not cover.
TEST_F(QuarantineDeletionTest, EmptyDeletesOnlyTheRecordsListedWhenTheUserConfirmed)
{
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}});
    useTheRealQuestion();
    // A rule files a download while the question is open.
    const QString arrivingPath = userFolder + QStringLiteral("/arriving.pdf");
    writeFile(arrivingPath, QByteArray(700, 'r'));
    core::MediaItem arriving;
    arriving.path = arrivingPath;
    arriving.kind = core::MediaKind::document;
    arriving.byteSize = 700;
    bool arrived = false;
    // Runs inside the open box and waits for the third record, so that Delete is pressed with
    // three present. The captured locals are still alive then, because the click below does not
    // return before the box is answered.
    answerNextQuestion(true, [&] {
        (void)state->quarantineItem(arriving, QStringLiteral("Exact duplicate"), std::nullopt);
        arrived = eventually([&] { return state->quarantine().size() == 3; });
    });
    QSignalSpy bulk(state.get(), &app::AppState::quarantineBulkChanged);
    QTest::mouseClick(button(QStringLiteral("emptyQuarantineButton")), Qt::LeftButton);
    ASSERT_TRUE(question.asked);
    ASSERT_TRUE(arrived) << state->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(question.text, QStringLiteral("Delete 2 files permanently?"));
    // The count alone could reach one while a bulk operation is still finishing, so both
    // conditions are waited for.
    ASSERT_TRUE(eventually([&] {
        return state->quarantine().size() == 1
            && state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle;
    })) << state->lastError().value_or(QString()).toStdString() << " records " << state->quarantine().size()
         << " bulk " << int(state->quarantineBulk().kind);
    EXPECT_EQ(state->quarantine().first().fileName, QStringLiteral("arriving.pdf"));
    EXPECT_TRUE(QFileInfo::exists(state->quarantine().first().quarantinePath));
    EXPECT_TRUE(bulk.isEmpty()) << "with no filter or search, Empty is one operation";
}

TEST_F(QuarantineDeletionTest, EmptySaysWhereTheFilesKeptOutsideTheQuarantineFolderAre)
{
    const QString art = userFolder + QStringLiteral("/Art");
    QDir().mkpath(art);
    // One file lies in the quarantine folder and one in Art, so the sentence must count 1 of the 2
    // and use the singular "is".
    seedRecords({storedRecord(QStringLiteral("kept.pdf")), storedRecord(QStringLiteral("moved.pdf"), art)});
    useTheRealQuestion();
    answerNextQuestion(false);
    QTest::mouseClick(button(QStringLiteral("emptyQuarantineButton")), Qt::LeftButton);
    ASSERT_TRUE(question.asked);
    EXPECT_EQ(question.text, QStringLiteral("Delete 2 files permanently?"));
    EXPECT_TRUE(question.detail.endsWith(
        QStringLiteral("\n1 of them is kept outside the Quarantine folder, in %1.").arg(core::tildeAbbreviatedPath(art))))
        << question.detail.toStdString();
    EXPECT_TRUE(question.cancelIsDefault);
    QApplication::processEvents();
    EXPECT_EQ(state->quarantine().size(), 2);
}

// Where the files to be deleted are, as the question says it.
struct SubjectCase {
    const char *name;
    // Each file: its folder ("store", "chosen" for the Quarantine folder chosen in Settings, else
    // a folder below the home folder or an absolute path), and whether it is gone already.
    QList<std::pair<QString, bool>> files;
    QString question;
    QString outsideLine; // after the bytes line; empty: none
};

TEST(DeletionQuestionTest, NamesOneFileAndSaysWhereFilesOutsideTheQuarantineFolderAre)
{
    // Lies below the home folder, yet is one of the two folders passed as the quarantine's own, so
    // it must not be reported as outside.
    const QString store = QDir::homePath() + QStringLiteral("/.local/share/Vellomar/Quarantine");
    const QString chosen = QStringLiteral("/media/backup/Quarantine");
    const QString art = QDir::homePath() + QStringLiteral("/Pictures/Art");
    const QString usb = QStringLiteral("/media/usb/Keep");
    // For "two folders" the outside files are one in Art and two in Keep: 1 + 2 = 3, Keep is named
    // because it holds more, and 1 other folder is left. For "three folders" Art holds two of the
    // four; Art/Old counts as a folder of its own, which with Keep makes 2 others.
    const QList<SubjectCase> cases = {
        {"one file in the store", {{store, false}}, QStringLiteral("Delete \u201Cfile0.jpg\u201D permanently?"), {}},
        {"one file in the chosen folder", {{chosen, false}}, QStringLiteral("Delete \u201Cfile0.jpg\u201D permanently?"), {}},
        {"one file moved out", {{art, false}}, QStringLiteral("Delete \u201Cfile0.jpg\u201D permanently?"),
         QStringLiteral("It is kept outside the Quarantine folder, in ~/Pictures/Art.")},
        {"one moved file already gone", {{art, true}}, QStringLiteral("Delete \u201Cfile0.jpg\u201D permanently?"), {}},
        {"two of three moved out", {{store, false}, {art, false}, {art, false}}, QStringLiteral("Delete 3 files permanently?"),
         QStringLiteral("2 of them are kept outside the Quarantine folder, in ~/Pictures/Art.")},
        {"one of two moved out", {{chosen, false}, {usb, false}}, QStringLiteral("Delete 2 files permanently?"),
         QStringLiteral("1 of them is kept outside the Quarantine folder, in /media/usb/Keep.")},
        {"two folders, the one with most named", {{art, false}, {usb, false}, {usb, false}, {store, false}},
         QStringLiteral("Delete 4 files permanently?"),
         QStringLiteral("3 of them are kept outside the Quarantine folder, in /media/usb/Keep and 1 other folder.")},
        {"three folders", {{usb, false}, {art, false}, {art + QStringLiteral("/Old"), false}, {art, false}},
         QStringLiteral("Delete 4 files permanently?"),
         QStringLiteral("4 of them are kept outside the Quarantine folder, in ~/Pictures/Art and 2 other folders.")},
    };
    for (const SubjectCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<core::QuarantineRecord> records;
        QSet<QUuid> missing;
        int64_t present = 0;
        for (const auto &[folder, gone] : c.files) {
            core::QuarantineRecord record;
            record.fileName = QStringLiteral("file%1.jpg").arg(records.size());
            record.quarantinePath = folder + QLatin1Char('/') + record.fileName;
            // Sizes run 1000, 1001, 1002 and so on, so a sum shows which files went into it; three
            // present files give 3003.
            record.byteSize = 1000 + records.size();
            // A file already gone still counts as a record but adds no bytes: the case with one
            // such file expects a count of 1, 0 bytes and no outside line.
            if (gone)
                missing.insert(record.id);
            else
                present += record.byteSize;
            records.append(record);
        }
        const quarantine::DeletionSubject subject = quarantine::deletionSubject(records, missing, {store, chosen});
        EXPECT_EQ(subject.count, records.size());
        EXPECT_EQ(subject.bytes, present);
        EXPECT_EQ(quarantine::deletionQuestion(subject), c.question);
        // The whole text is compared, so a newline left behind when there is no outside line would
        // fail too.
        QString detail = QStringLiteral("%1 will be erased. This cannot be undone.").arg(platform::formatByteCount(present));
        if (!c.outsideLine.isEmpty())
            detail += QLatin1Char('\n') + c.outsideLine;
        EXPECT_EQ(quarantine::deletionDetail(subject), detail);
    }
}

TEST_F(QuarantineDeletionTest, PaintedButtonsActOnReleaseInsideTheButtonTheyWerePressedOn)
{
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}});
    view->resize(1700, 800);
    QApplication::processEvents();
    quarantine::QuarantineListView *list = view->listView();
    QWidget *viewport = list->viewport();
    const QRect remove = partRect(QStringLiteral("a.pdf"), quarantine::RowPart::deleteRecord);
    const QRect toggle = partRect(QStringLiteral("a.pdf"), quarantine::RowPart::selectionToggle);
    // An empty rectangle would send the presses elsewhere, and the checks that nothing happened
    // would pass for the wrong reason.
    ASSERT_FALSE(remove.isEmpty());
    ASSERT_FALSE(toggle.isEmpty());
    const int row = list->recordModel().rowOf(recordNamed(QStringLiteral("a.pdf")).id);
    const QPoint body = list->rowLayout(row).text.center();

    // A press that slips off the button does nothing, as on any push button.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, remove.center());
    EXPECT_TRUE(confirmations.isEmpty()) << "nothing happens on the press";
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_TRUE(confirmations.isEmpty());
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, toggle.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_TRUE(view->selection().ids.isEmpty());

    // Released inside, it acts once.
    m_confirm = false;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, remove.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, remove.center() + QPoint(2, 0));
    EXPECT_EQ(confirmations.size(), 1);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, toggle.center());
    EXPECT_EQ(view->selection().ids, QSet<QUuid>{recordNamed(QStringLiteral("a.pdf")).id});
    EXPECT_EQ(state->quarantine().size(), 2);
}

// A photo record whose stored file is a real picture.
class QuarantinePreviewTest : public QuarantineDeletionTest {
protected:
    // The picture is written to the record's path before the record is seeded, so the preview
    // finds a decodable file from the start. If saving fails, the assertion returns without
    // seeding.
    void seedPhoto()
    {
        QuarantineRecord record = storedRecord(QStringLiteral("beach.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(record.quarantinePath, "PNG"));
        record.kindRaw = QStringLiteral("photo");
        seedRecords({record});
    }

    [[nodiscard]] previews::FittedImagePreview *preview() const
    {
        return view->detailPane()->findChild<previews::FittedImagePreview *>();
    }
};

TEST_F(QuarantinePreviewTest, ADoubleClickOpensFromThePictureButNeverFromAControl)
{
    seedPhoto();
    ASSERT_TRUE(eventually([&] { return preview() != nullptr; }));
    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    for (const char *control : {"imageRotateLeft", "imageRotateRight", "imagePlayLive"}) {
        auto *button = preview()->findChild<QPushButton *>(QString::fromLatin1(control));
        ASSERT_NE(button, nullptr) << control;
        // Made visible by hand, since a control may be hidden for this plain picture and the
        // double-click should land on a shown button.
        button->setVisible(true);
        QTest::mouseDClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(opened.isEmpty());
    auto *picture = preview()->findChild<previews::FittedPictureBox *>();
    ASSERT_NE(picture, nullptr);
    QTest::mouseDClick(picture, Qt::LeftButton);
    // The opener holds a reference to the local `opened`, so it is taken out once the last
    // double-click is done.
    ui::setFileOpenerForTesting({});
    EXPECT_EQ(opened, QStringList{recordNamed(QStringLiteral("beach.png")).quarantinePath});
}

TEST_F(QuarantinePreviewTest, AnswersThatComeAfterTheScreenIsGoneAreDropped)
{
    seedPhoto();
    ASSERT_TRUE(eventually([&] { return preview() != nullptr; }));

    // The workers are held while an arrangement and the stage's clip look-up wait for them;
    // the screen goes before they are answered.
    HeldScreenWorker worker;
    HeldScreenWorker lookup(&lookups);
    // The search queues an arrangement on the held screen worker, and the switch to the filmstrip
    // makes the stage ask for its clip through the held `lookups`.
    view->setSearchText(QStringLiteral("beach"));
    view->findChild<QToolButton *>(QStringLiteral("quarantineDisplayMode-")
                                   + quarantine::rawValue(quarantine::QuarantineDisplayMode::filmstrip))
        ->click();
    // Proves that an answer is still outstanding; otherwise destroying the view next would test
    // nothing.
    ASSERT_TRUE(view->isArranging());
    view.reset();
    worker.release();
    lookup.release();
    // The jobs must have finished before events are processed, so that answers they post are
    // delivered here, with the view already gone. One that still reached for the view would fail
    // at this point.
    quarantine::screenWorker()->waitForDone();
    lookups.waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(state->quarantine().size(), 1);
}

TEST_F(QuarantinePreviewTest, AClickOnAPreviewControlLeavesTheArrowKeysWithTheList)
{
    seedPhoto();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(eventually([&] { return preview() != nullptr; }));
    clickRow(QStringLiteral("beach.png"));
    ASSERT_TRUE(view->listView()->hasFocus());
    auto *rotate = preview()->findChild<QPushButton *>(QStringLiteral("imageRotateLeft"));
    ASSERT_NE(rotate, nullptr);
    // A QPushButton by default takes the focus on a click; this one must leave it alone, so that
    // the arrow keys go on moving through the list.
    QTest::mouseClick(rotate, Qt::LeftButton);
    EXPECT_TRUE(view->listView()->hasFocus())
        << "the click took the keyboard: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    // Tab still reaches the control.
    EXPECT_TRUE(rotate->focusPolicy() & Qt::TabFocus);
}

} // namespace
} // namespace vellomar::testing

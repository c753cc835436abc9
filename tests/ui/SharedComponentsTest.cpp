/*
 * Exercises the small widgets and helpers that several screens share: empty states, number pills,
 * symbol icons, the pane handle, help sheets, test probes and the file manager call. Widgets are
 * built directly, their inner parts found by object name, and mouse or key events sent to them, so
 * those names are part of what is checked. Tests that depend on focus or on a shown window bring
 * it up first. For the file manager, a recorder takes over the desktop's handler for file
 * addresses, so a folder opening ends up in a list.
 */
#include "ui/EmptyStateView.h"
#include "ui/PaneResizer.h"
#include "ui/RevealInFileManager.h"
#include "ui/SectionHelpSheet.h"
#include "ui/StatPill.h"
#include "ui/SymbolIcons.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>

namespace vellomar::app {
namespace {

// Stands in for the desktop: records the folders it was asked to open.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    // The slot is called by its name through Qt's meta-object system, so "open" must match a
    // public slot below, and the class needs Q_OBJECT and the moc file included at the end.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is registered for the whole process, so it is given back when the recorder goes.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

// Without a title or without an action the button is not created at all, rather than created and
// hidden, so the lookup by name gives a null pointer.
TEST(EmptyStateViewTest, ButtonShowsOnlyWithBothTitleAndAction)
{
    int runs = 0;
    // The trailing `{}` is an empty function: a title with nothing to run.
    ui::EmptyStateView titleOnly(QStringLiteral("eye"), QStringLiteral("Nothing"), QStringLiteral("Scan first"),
                             QStringLiteral("Scan"), {});
    EXPECT_EQ(titleOnly.findChild<QPushButton *>(QStringLiteral("emptyStateActionButton")), nullptr);
    ui::EmptyStateView actionOnly(QStringLiteral("eye"), QStringLiteral("Nothing"), QStringLiteral("Scan first"),
                              std::nullopt, [&runs] { ++runs; });
    EXPECT_EQ(actionOnly.findChild<QPushButton *>(QStringLiteral("emptyStateActionButton")), nullptr);
    ui::EmptyStateView both(QStringLiteral("eye"), QStringLiteral("Nothing"), QStringLiteral("Scan first"),
                        QStringLiteral("Scan"), [&runs] { ++runs; });
    auto *button = both.findChild<QPushButton *>(QStringLiteral("emptyStateActionButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Scan"));
    button->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(both.findChild<QLabel *>(QStringLiteral("emptyStateTitle"))->text(), QStringLiteral("Nothing"));
}

TEST(EmptyStateViewTest, TheAccentButtonShowsWhenItHasTheKeyboardFocus)
{
    ui::EmptyStateView view(QStringLiteral("eye"), QStringLiteral("Nothing"), QStringLiteral("Scan first"),
                            QStringLiteral("Scan"), [] {});
    view.show();
    // A widget gets the keyboard focus only in the active window, so the view is made active
    // before the button asks for it.
    QApplication::setActiveWindow(&view);
    auto *button = view.findChild<QPushButton *>(QStringLiteral("emptyStateActionButton"));
    ASSERT_NE(button, nullptr);
    // Showing the window may already have focused the button, and then the plain picture would
    // show the focused look.
    button->clearFocus();
    const QImage plain = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    // Without real focus the two pictures would be alike and the last check would blame the
    // drawing.
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = button->grab().toImage();
    // Images of different size are unequal anyway, so the size is compared first; the check after
    // it then speaks of the look alone.
    ASSERT_EQ(plain.size(), focused.size()) << "gaining focus does not resize the button";
    EXPECT_NE(plain, focused);
}

TEST(StatPillTest, ShowsValueOverTitle)
{
    // The title comes before the value in the constructor. Looking up the labels by name catches
    // the two being swapped.
    ui::StatPill pill(QStringLiteral("Files"), QStringLiteral("1,204"), QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(pill.findChild<QLabel *>(QStringLiteral("statPillValue"))->text(), QStringLiteral("1,204"));
    EXPECT_EQ(pill.findChild<QLabel *>(QStringLiteral("statPillTitle"))->text(), QStringLiteral("Files"));
}

TEST(SymbolIconsTest, EverySymbolTheScreensUseHasAnIcon)
{
    QStringList names = {"square.stack.3d.up", "checkmark.seal.fill", "eye", "archivebox",
                         "arrow.down.right.and.arrow.up.left", "folder.badge.gearshape", "wrench.and.screwdriver",
                         "gearshape", "plus.circle.fill", "questionmark.circle", "photo", "film", "music.note",
                         "doc.text", "doc", "chevron.left.forwardslash.chevron.right", "checkmark.circle.fill",
                         "checkmark.seal", "internaldrive", "folder.badge.plus", "square.on.square.dashed",
                         "checkmark.circle", "arrow.right", "plus.magnifyingglass", "minus.magnifyingglass"};
    // A new symbol used by a screen has to be added to this list by hand to be covered.
    for (const QString &name : std::as_const(names)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ui::themeIconName(name).isEmpty());
        EXPECT_FALSE(ui::symbolIcon(name).isNull());
        const QImage drawn = ui::symbolPixmap(name, 16, Qt::red, 1.0).toImage();
        // An icon can be non-null and still draw nothing, so one pixel that is not fully
        // transparent is looked for; both loops stop at the first.
        bool anyInk = false;
        for (int y = 0; y < drawn.height() && !anyInk; ++y)
            for (int x = 0; x < drawn.width() && !anyInk; ++x)
                anyInk = qAlpha(drawn.pixel(x, y)) > 0;
        EXPECT_TRUE(anyInk);
    }
    // An unknown name gives a null icon, not a substitute, so the checks above can tell a missing
    // symbol.
    EXPECT_TRUE(ui::symbolIcon(QStringLiteral("no.such.symbol")).isNull());
}

// Symbols are tinted by coverage, so a bundled drawing that paints a detail in a second
// colour (a white check on a filled circle) loses that detail: it must be cut out instead.
TEST(SymbolIconsTest, BundledSymbolsDrawInOneColourOnly)
{
    (void)ui::symbolIcon(QStringLiteral("eye")); // registers the bundled icons
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    // An empty list would let the loop pass without looking at a single drawing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QImage drawn = QIcon(QStringLiteral(":/icons/") + file).pixmap(48, 48).toImage();
        int lightInk = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                // Pixels that are partly transparent, such as smoothed edges, are left out. A
                // solid white one has a grey value of 255 and counts; a solid black one has 0 and
                // does not.
                if (qAlpha(pixel) == 255 && qGray(pixel) > 128)
                    ++lightInk;
            }
        EXPECT_EQ(lightInk, 0);
    }
}

class PaneResizerTest : public ::testing::Test {
protected:
    // Drags the handle by `distance` along its axis, from its centre.
    static void drag(ui::PaneResizer &handle, int distance, Qt::Orientation axis)
    {
        // On a handle 9 wide and 300 high the centre is 4, 149, so a drag of 40 ends at 44, 149.
        const QPoint start = handle.rect().center();
        const QPoint end = axis == Qt::Horizontal ? start + QPoint(distance, 0) : start + QPoint(0, distance);
        QTest::mousePress(&handle, Qt::LeftButton, {}, start);
        // The event names no button as its cause but the left one as held, which is what marks a
        // move as part of a drag.
        QMouseEvent move(QEvent::MouseMove, end, handle.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
        // Sent straight to the handle, so the end point may lie far outside it, as in a drag of
        // 500.
        QApplication::sendEvent(&handle, &move);
        QTest::mouseRelease(&handle, Qt::LeftButton, {}, end);
    }
};

TEST_F(PaneResizerTest, DragsStopAtTheEndsOfTheRange)
{
    // Sizes start at 200 and stay within 120 to 320. A leading pane adds the distance: 200 + 500
    // is 700, held at 320. A trailing pane subtracts it, since it lies on the far side of the
    // handle: 200 - (-30) is 230, and 200 - 900 is held at 120.
    const struct {
        const char *name;
        bool paneIsTrailing;
        Qt::Orientation axis;
        int distance;
        double expected;
    } cases[] = {
        {"leading pane grows to the right", false, Qt::Horizontal, 40, 240},
        {"leading pane stops at the upper bound", false, Qt::Horizontal, 500, 320},
        {"leading pane stops at the lower bound", false, Qt::Horizontal, -500, 120},
        {"trailing pane grows when dragged away from it", true, Qt::Horizontal, -30, 230},
        {"trailing pane shrinks when dragged towards it", true, Qt::Vertical, 50, 150},
        {"trailing stacked pane stops at the lower bound", true, Qt::Vertical, 900, 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset size of 260 is not an expected result in any row, so a reset set off by
        // mistake would show.
        ui::PaneResizer handle(200, {120, 320}, c.paneIsTrailing, c.axis, 260, QStringLiteral("testResizer"));
        handle.resize(c.axis == Qt::Horizontal ? QSize(9, 300) : QSize(300, 9));
        QSignalSpy changes(&handle, &ui::PaneResizer::sizeChanged);
        drag(handle, c.distance, c.axis);
        EXPECT_DOUBLE_EQ(handle.size(), c.expected);
        // Fatal, because last() must not be called on an empty list.
        ASSERT_FALSE(changes.isEmpty());
        EXPECT_DOUBLE_EQ(changes.last().first().toDouble(), c.expected);
        EXPECT_FALSE(handle.isActive());
    }
}

TEST_F(PaneResizerTest, DoubleClickRestoresTheResetSizeEvenOutsideTheRange)
{
    // The reset size of 400 lies above the upper bound of 320: the range limits drags, not the
    // reset.
    ui::PaneResizer handle(200, {120, 320}, false, Qt::Horizontal, 400, QStringLiteral("resettable"));
    handle.resize(9, 300);
    QTest::mouseDClick(&handle, Qt::LeftButton, {}, handle.rect().center());
    EXPECT_DOUBLE_EQ(handle.size(), 400);

    // With no reset size a double click changes nothing and emits nothing, so the size stays at
    // 200.
    ui::PaneResizer fixed(200, {120, 320}, false, Qt::Horizontal, std::nullopt, QStringLiteral("fixed"));
    fixed.resize(9, 300);
    QSignalSpy changes(&fixed, &ui::PaneResizer::sizeChanged);
    QTest::mouseDClick(&fixed, Qt::LeftButton, {}, fixed.rect().center());
    EXPECT_DOUBLE_EQ(fixed.size(), 200);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(PaneResizerTest, IdentifiesItselfAndExplainsItself)
{
    // The axis is the direction of the drag, not of the bar: a vertical handle lies flat and is 9
    // high, a horizontal one stands upright and is 9 wide. The handle sets this itself, since no
    // resize is called here.
    ui::PaneResizer vertical(200, {120, 320}, true, Qt::Vertical, std::nullopt, QStringLiteral("quarantineDetailResizer"));
    EXPECT_EQ(vertical.objectName(), QStringLiteral("quarantineDetailResizer"));
    EXPECT_EQ(vertical.accessibleName(), QStringLiteral("Resize pane"));
    EXPECT_EQ(vertical.toolTip(), QStringLiteral("Drag up or down to resize · double-click to reset"));
    EXPECT_EQ(vertical.height(), 9);
    ui::PaneResizer horizontal(200, {120, 320}, true, Qt::Horizontal, std::nullopt, QStringLiteral("h"));
    EXPECT_EQ(horizontal.toolTip(), QStringLiteral("Drag to resize · double-click to reset"));
    EXPECT_EQ(horizontal.width(), 9);
}

TEST(SectionHelpSheetTest, HeightGrowsWithTopicsUpToItsLimit)
{
    // The height is 120 plus 72 for each topic, at most 520: three topics give 120 + 216 = 336,
    // and six would give 552, so they stop at 520.
    const struct {
        int topics;
        int height;
    } cases[] = {{0, 120}, {1, 192}, {3, 336}, {5, 480}, {6, 520}, {10, 520}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topics);
        QList<ui::SectionHelpTopic> topics;
        for (int i = 0; i < c.topics; ++i)
            topics.append({QStringLiteral("Topic %1").arg(i), QStringLiteral("Body %1").arg(i)});
        ui::SectionHelpSheet sheet(QStringLiteral("How Library works"), topics, QStringLiteral("libraryHelpSheet"),
                               QStringLiteral("libraryHelpDone"));
        EXPECT_EQ(sheet.size(), QSize(460, c.height));
        // Past the height limit each topic still has its title label: ten topics, ten labels.
        EXPECT_EQ(sheet.findChildren<QLabel *>(QStringLiteral("sectionHelpTopicTitle")).size(), c.topics);
    }
}

TEST(SectionHelpSheetTest, NumbersTopicsAndClosesWithDoneOrReturn)
{
    int opened = 0;
    ui::SectionHelpButton button(QStringLiteral("libraryHelpButton"), [&opened] { ++opened; });
    EXPECT_EQ(button.objectName(), QStringLiteral("libraryHelpButton"));
    EXPECT_EQ(button.text(), QStringLiteral("Help"));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    const QList<ui::SectionHelpTopic> topics = {{QStringLiteral("Scan"), QStringLiteral("Pick folders.")},
                                            {QStringLiteral("Review"), QStringLiteral("Look at the groups.")}};
    ui::SectionHelpSheet sheet(QStringLiteral("How Library works"), topics, QStringLiteral("libraryHelpSheet"),
                           QStringLiteral("libraryHelpDone"));
    EXPECT_EQ(sheet.objectName(), QStringLiteral("libraryHelpSheet"));
    const auto titles = sheet.findChildren<QLabel *>(QStringLiteral("sectionHelpTopicTitle"));
    ASSERT_EQ(titles.size(), 2);
    // Numbers start at 1, so the topic at index 1 reads "2.".
    EXPECT_EQ(titles[1]->text(), QStringLiteral("2. Review"));

    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The key goes to the sheet itself, not to the Done button, so Return has to work from there.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    // The same sheet is shown again: closing it must leave it usable, and Done needs a visible
    // sheet to close.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("libraryHelpDone")), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(UITestProbeTest, IsFoundByItsIdentifierAndLetsClicksThrough)
{
    int clicks = 0;
    QPushButton element(QStringLiteral("Element"));
    QObject::connect(&element, &QPushButton::clicked, [&clicks] { ++clicks; });
    element.resize(100, 30);
    // The probe is a child of the button, which finds it by name and deletes it, so it is not
    // deleted here.
    auto *probe = new ui::UITestProbe(QStringLiteral("libraryProbe"), &element);
    EXPECT_EQ(element.findChild<QWidget *>(QStringLiteral("libraryProbe")), probe);
    EXPECT_EQ(probe->size(), QSize(1, 1));
    element.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&element));
    QTest::mouseClick(&element, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace vellomar::app

namespace vellomar::app {
namespace {

TEST(RevealInFileManagerTest, FallsBackToTheFolderAndFailsWhenBothAreGone)
{
    // Created before the first call, so the handler is in place for all three.
    UrlRecorder desktop;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("photo.jpg"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ui::revealInFileManager(file).ok());

    QFile::remove(file);
    // What the first call opened is not checked, so the list is emptied and the next comparison
    // sees the fallback alone.
    desktop.opened.clear();
    EXPECT_TRUE(ui::revealInFileManager(file).ok());
    // With the file gone its folder is opened, once.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});

    desktop.opened.clear();
    // Here the parent folder does not exist either, so there is nothing to fall back to: the call
    // reports ENOENT, names the file without its path, and opens nothing.
    const platform::Status gone = ui::revealInFileManager(folder.filePath(QStringLiteral("gone/photo.jpg")));
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, ENOENT);
    EXPECT_TRUE(gone.error().message.contains(QStringLiteral("“photo.jpg”"))) << gone.error().message.toStdString();
    EXPECT_TRUE(desktop.opened.isEmpty());
}

} // namespace
} // namespace vellomar::app

#include "SharedComponentsTest.moc"

/*
 * Checks the path of a marketing screenshot from the main window to a PNG file: which window is
 * taken, how a capture name becomes a file name, which folder receives it and when an existing
 * file may be replaced. The fixture gives each test a fresh window and fresh temporary folders,
 * and launchWith() supplies the screenshot flag and the target folder. A test that expects a
 * picture must first show the window and wait until it is exposed, since a hidden window yields no
 * capture. Results are judged by reading the files back: their size, their text mark or their
 * bytes.
 */
#include "automation/ScreenshotCapture.h"
#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vellomar::automation {
namespace {

class ScreenshotCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // a folder to write to.
        ASSERT_TRUE(m_folder.isValid());
        m_window.setObjectName(QStringLiteral("captureTestWindow"));
        m_window.setText(QStringLiteral("Capture me"));
        m_window.setAutoFillBackground(true);
        m_window.resize(320, 200);
    }
    void TearDown() override { platform::clearLaunchArgumentsOverride(); }

    // Adds the flag and the folder that a capture needs. Tests about a missing flag or folder set
    // the arguments directly instead.
    void launchWith(const QStringList &arguments)
    {
        platform::setLaunchArgumentsForTesting(QStringList{QStringLiteral("vellomar"),
                                                           QStringLiteral("--uitesting-marketing-screenshots"),
                                                           QStringLiteral("--uitesting-screenshot-dir=") + m_folder.path()} +
                                               arguments);
    }

    QTemporaryDir m_folder;
    // Holds a file outside the capture folder, to show that a link in that folder does not lead to
    // a write elsewhere.
    QTemporaryDir m_elsewhere;
    QLabel m_window;
};

TEST_F(ScreenshotCaptureTest, CaptureFileNamesAppendPngOnce)
{
    EXPECT_EQ(captureFileName(QStringLiteral("settings")), QStringLiteral("settings.png"));
    EXPECT_EQ(captureFileName(QStringLiteral("home.png")), QStringLiteral("home.png"));
    // Only a lower-case ".png" counts as the ending, so "home.PNG" gets a second one.
    EXPECT_EQ(captureFileName(QStringLiteral("home.PNG")), QStringLiteral("home.PNG.png"));
}

TEST_F(ScreenshotCaptureTest, WritesAPngOfTheVisibleWindow)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const auto written = captureMarketingScreenshot(QStringLiteral("library"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, QDir(m_folder.path()).filePath(QStringLiteral("library.png")));
    const QImage image(*written);
    ASSERT_FALSE(image.isNull());
    // Widget sizes are in logical units and the image is in device pixels: a 320 by 200 window at
    // a ratio of 2 gives 640 by 400.
    EXPECT_EQ(image.size(), m_window.size() * m_window.devicePixelRatioF());
}

// The folder named by the arguments is the caller's: an existing entry of the capture's name
// is replaced only when it is itself a regular file an earlier capture wrote.
TEST_F(ScreenshotCaptureTest, OnlyAnEarlierCaptureIsReplaced)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const QDir folder(m_folder.path());
    // Far smaller than the window, so the size alone tells an old file from a new capture.
    const QSize small(8, 6);
    auto writePng = [&](const QString &path, bool marked) {
        QImage image(small, QImage::Format_RGB32);
        image.fill(Qt::red);
        // This text entry inside the PNG is what marks a file as an earlier capture; the marked
        // and unmarked files are otherwise made alike.
        if (marked)
            image.setText(QStringLiteral("Vellomar"), QStringLiteral("capture"));
        ASSERT_TRUE(image.save(path, "PNG"));
    };
    // Gives empty bytes when the file cannot be opened, and follows a link to the file it points
    // to.
    auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString elsewhere = QDir(m_elsewhere.path()).filePath(QStringLiteral("marked.png"));
    writePng(elsewhere, true);
    const QByteArray elsewhereBytes = contents(elsewhere);

    struct Case {
        const char *name;
        std::function<void(const QString &path)> make;
        bool replaced;
    };
    // Each file is named after its case, so the capture of that name meets it. The link points to
    // a properly marked PNG, so the mark alone would allow the replacement; it is refused because
    // the entry is a link.
    const Case cases[] = {
        {"unmarked", [&](const QString &path) { writePng(path, false); }, false},
        {"marked", [&](const QString &path) { writePng(path, true); }, true},
        {"link-to-marked", [&](const QString &path) { ASSERT_TRUE(QFile::link(elsewhere, path)); }, false},
        {"not-a-png",
         [&](const QString &path) {
             // The file is closed when this function returns, so its bytes are on disk before they
             // are read back for comparison.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(file.write("someone's notes"), 15);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        c.make(path);
        const QByteArray before = contents(path);
        const auto written = captureMarketingScreenshot(QString::fromLatin1(c.name));
        EXPECT_EQ(written.has_value(), c.replaced);
        if (c.replaced) {
            const QImage image(path);
            EXPECT_EQ(image.size(), m_window.size() * m_window.devicePixelRatioF());
            // The new picture has to carry the mark as well, or the next run could not replace it.
            EXPECT_EQ(image.text(QStringLiteral("Vellomar")), QStringLiteral("capture"));
        } else {
            EXPECT_EQ(contents(path), before);
        }
    }
    // Two separate dangers: a replacement would turn the link into a regular file, and a write
    // through it would leave the link but change its target.
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("link-to-marked.png"))).isSymLink());
    EXPECT_EQ(contents(elsewhere), elsewhereBytes);
    // Nothing was left beside them (no temporary file of a replacement).
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("link-to-marked.png"), QStringLiteral("marked.png"), QStringLiteral("not-a-png.png"),
                           QStringLiteral("unmarked.png")}));
}

// A suite run again replaces its own captures.
TEST_F(ScreenshotCaptureTest, ACaptureTakenAgainReplacesTheFirst)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    ASSERT_TRUE(captureMarketingScreenshot(QStringLiteral("again")).has_value());
    // Gives the second capture another size, so that a first picture left in place would be
    // noticed.
    m_window.resize(300, 180);
    // The window system may apply or adjust a resize later, so the test waits for the final size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.size() == QSize(300, 180); }));
    const auto written = captureMarketingScreenshot(QStringLiteral("again"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(QImage(*written).size(), QSize(300, 180) * m_window.devicePixelRatioF());
}

// An open help sheet or alert is active, yet the capture shows the main window under it.
TEST_F(ScreenshotCaptureTest, TheMainWindowIsCapturedEvenWhenASheetIsActive)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QDialog sheet(&m_window);
    // Set before show(), because a change of modality has no effect on a window that is already
    // visible.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(120, 90);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.activateWindow();
    // The sheet is a visible top-level window as well, so picking the active one or just any
    // visible one could return it.
    EXPECT_EQ(captureWindow(), &m_window);
    const auto written = captureMarketingScreenshot(QStringLiteral("behind-sheet"));
    ASSERT_TRUE(written.has_value());
    // The sheet is 120 by 90, so the size also shows which of the two was drawn.
    EXPECT_EQ(QImage(*written).size(), m_window.size() * m_window.devicePixelRatioF());
}

// A capture name is a file name: one that leads out of the capture folder writes nothing.
TEST_F(ScreenshotCaptureTest, NamesThatAreNotPlainFileNamesWriteNothing)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    // With this folder in place, "inner/shot" could be written if the name were let through. The
    // refusal therefore comes from the name and not from a missing folder.
    QDir(m_folder.path()).mkpath(QStringLiteral("inner/deeper"));
    for (const QString &name : {QStringLiteral(".."), QStringLiteral("../escaped"), QStringLiteral("inner/shot"),
                                QStringLiteral("/tmp/absolute"), QStringLiteral("")}) {
        SCOPED_TRACE(name.toStdString());
        // The name is refused before any path is built from it, and the capture has to pass that
        // refusal on.
        EXPECT_FALSE(captureFileName(name).has_value());
        EXPECT_FALSE(captureMarketingScreenshot(name).has_value());
    }
    QDir parent(m_folder.path());
    parent.cdUp();
    // Looks where "../escaped" would have landed, one level above the capture folder.
    EXPECT_FALSE(QFile::exists(parent.filePath(QStringLiteral("escaped.png"))));
    EXPECT_FALSE(QFile::exists(parent.filePath(QStringLiteral("...png"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute.png")));
    EXPECT_TRUE(QDir(m_folder.path() + QStringLiteral("/inner")).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenshotCaptureTest, NothingIsWrittenWithoutTheScreenshotFlagOrAVisibleWindow)
{
    m_window.hide();
    launchWith({});
    // The flag and folder are set here, so the hidden window is the only reason for the refusal.
    EXPECT_FALSE(captureMarketingScreenshot(QStringLiteral("hidden")).has_value());
    // Bypasses launchWith(), which would add the flag. The window is shown next, so this time only
    // the flag is lacking.
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"),
                                            QStringLiteral("--uitesting-screenshot-dir=") + m_folder.path()});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    EXPECT_FALSE(captureMarketingScreenshot(QStringLiteral("unflagged")).has_value());
    EXPECT_TRUE(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenshotCaptureTest, WithoutAFolderCapturesGoToThePrivateTemporaryFolder)
{
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting-marketing-screenshots")});
    // The variable is the second source of the folder and could be inherited from the shell, so it
    // is removed to reach the last fallback.
    qunsetenv("VELLOMAR_SCREENSHOT_DIR");
    EXPECT_EQ(captureDirectory(), platform::privateTempDirectory() + QStringLiteral("/Vellomar-marketing"));
}

} // namespace
} // namespace vellomar::automation

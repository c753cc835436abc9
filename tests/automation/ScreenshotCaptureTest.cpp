#include "automation/ScreenshotCapture.h"
#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vellomar::automation {
namespace {

class ScreenshotCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_window.setObjectName(QStringLiteral("captureTestWindow"));
        m_window.setText(QStringLiteral("Capture me"));
        m_window.setAutoFillBackground(true);
        m_window.resize(320, 200);
    }
    void TearDown() override { platform::clearLaunchArgumentsOverride(); }

    void launchWith(const QStringList &arguments)
    {
        platform::setLaunchArgumentsForTesting(QStringList{QStringLiteral("vellomar"),
                                                           QStringLiteral("--uitesting-marketing-screenshots"),
                                                           QStringLiteral("--uitesting-screenshot-dir=") + m_folder.path()} +
                                               arguments);
    }

    QTemporaryDir m_folder;
    QLabel m_window;
};

TEST_F(ScreenshotCaptureTest, CaptureFileNamesAppendPngOnce)
{
    EXPECT_EQ(captureFileName(QStringLiteral("settings")), QStringLiteral("settings.png"));
    EXPECT_EQ(captureFileName(QStringLiteral("home.png")), QStringLiteral("home.png"));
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
    EXPECT_EQ(image.size(), m_window.size() * m_window.devicePixelRatioF());
}

// The folder named by the arguments is the caller's: an existing file there, a capture's name
// or not, is never written over.
TEST_F(ScreenshotCaptureTest, AnExistingFileOfTheCaptureNameIsNeverReplaced)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const QString existing = QDir(m_folder.path()).filePath(QStringLiteral("report.png"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("someone's picture"), 17);
    }
    EXPECT_FALSE(captureMarketingScreenshot(QStringLiteral("report")).has_value());
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("someone's picture"));
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.png")});
}

// An open help sheet or alert is active, yet the capture shows the main window under it.
TEST_F(ScreenshotCaptureTest, TheMainWindowIsCapturedEvenWhenASheetIsActive)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QDialog sheet(&m_window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(120, 90);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.activateWindow();
    EXPECT_EQ(captureWindow(), &m_window);
    const auto written = captureMarketingScreenshot(QStringLiteral("behind-sheet"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(QImage(*written).size(), m_window.size() * m_window.devicePixelRatioF());
}

// A capture name is a file name: one that leads out of the capture folder writes nothing.
TEST_F(ScreenshotCaptureTest, NamesThatAreNotPlainFileNamesWriteNothing)
{
    launchWith({});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QDir(m_folder.path()).mkpath(QStringLiteral("inner/deeper"));
    for (const QString &name : {QStringLiteral(".."), QStringLiteral("../escaped"), QStringLiteral("inner/shot"),
                                QStringLiteral("/tmp/absolute"), QStringLiteral("")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(captureFileName(name).has_value());
        EXPECT_FALSE(captureMarketingScreenshot(name).has_value());
    }
    QDir parent(m_folder.path());
    parent.cdUp();
    EXPECT_FALSE(QFile::exists(parent.filePath(QStringLiteral("escaped.png"))));
    EXPECT_FALSE(QFile::exists(parent.filePath(QStringLiteral("...png"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/absolute.png")));
    EXPECT_TRUE(QDir(m_folder.path() + QStringLiteral("/inner")).entryList(QDir::Files).isEmpty());
}

TEST_F(ScreenshotCaptureTest, NothingIsWrittenWithoutTheScreenshotFlagOrAVisibleWindow)
{
    m_window.hide();
    launchWith({});
    EXPECT_FALSE(captureMarketingScreenshot(QStringLiteral("hidden")).has_value());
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
    qunsetenv("VELLOMAR_SCREENSHOT_DIR");
    EXPECT_EQ(captureDirectory(), platform::privateTempDirectory() + QStringLiteral("/Vellomar-marketing"));
}

} // namespace
} // namespace vellomar::automation

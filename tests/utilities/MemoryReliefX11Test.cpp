#include "utilities/MemoryRelief.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace vellomar::utilities;

namespace {

// A display of its own (Xvfb) with a real window manager (openbox), and the DISPLAY of this
// process pointed at it while the test runs.
class OwnDesktop {
public:
    OwnDesktop()
    {
        m_server.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
        // -noreset: otherwise the server starts afresh whenever its last client leaves, and a
        // connection made meanwhile (a window, the window manager) fails or is dropped.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                               QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("800x600x24")});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        // Xvfb writes the display number it chose once it accepts connections.
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return;
        m_display = ':' + number.trimmed();
        m_previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_display);
        m_windowManager.setProgram(QStandardPaths::findExecutable(QStringLiteral("openbox")));
        m_windowManager.start();
        m_ready = m_windowManager.waitForStarted(5000);
    }

    ~OwnDesktop()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_previousDisplay);
    }

    [[nodiscard]] bool ready() const { return m_ready; }

private:
    QProcess m_server;
    QProcess m_windowManager;
    QByteArray m_display;
    QByteArray m_previousDisplay;
    bool m_ready = false;
};

std::unique_ptr<QProcess> startWindow(const char *windowClass, const char *behaviour, const char *pid = "pid",
                                      const char *title = nullptr)
{
    auto process = std::make_unique<QProcess>();
    QStringList arguments{QLatin1String(windowClass), QLatin1String(behaviour), QLatin1String(pid)};
    if (title)
        arguments.append(QLatin1String(title));
    process->start(QStringLiteral(VELLOMAR_TEST_WINDOW), arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

const MemoryAppEntry *entryFor(const UtilityReport &report, qint64 pid)
{
    for (const MemoryAppEntry &app : report.memoryApps) {
        if (app.id == pid)
            return &app;
    }
    return nullptr;
}

} // namespace

TEST(MemoryReliefX11, AskingTwoAppsToQuitClosesOnlyTheOneWithoutUnsavedWork)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "Xvfb and openbox are installed by scripts/install-deps.sh";
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    const auto closes = startWindow("VellomarClosesTest", "close");
    // Without _NET_WM_PID: the X server still knows whose window it is.
    const auto unsaved = startWindow("VellomarUnsavedTest", "refuse", "nopid");

    MemorySources sources = MemorySources::system();
    // The quit waits a fixed time for the applications to close; on a loaded machine the
    // closing one may need longer to handle the request. Between polls, wait (generously) for
    // it to be gone, so the outcome depends on what each application does, not on the load.
    sources.sleep = [&closes](std::chrono::milliseconds interval) {
        if (closes->state() != QProcess::NotRunning)
            closes->waitForFinished(60000);
        else
            QThread::msleep(static_cast<unsigned long>(interval.count()));
        return true;
    };
    UtilityReport scanned;
    // The window manager lists a window once it manages it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scanned = scanMemory(sources, [](const UtilityProgress &) {});
            return entryFor(scanned, closes->processId()) && entryFor(scanned, unsaved->processId());
        },
        30000));
    const MemoryAppEntry closing = *entryFor(scanned, closes->processId());
    const MemoryAppEntry staying = *entryFor(scanned, unsaved->processId());
    EXPECT_EQ(closing.name, QStringLiteral("VellomarClosesTest"));
    EXPECT_EQ(staying.name, QStringLiteral("VellomarUnsavedTest"));
    EXPECT_GT(closing.residentBytes, 8 << 20);
    EXPECT_GT(staying.residentBytes, 8 << 20);
    EXPECT_EQ(entryFor(scanned, getpid()), nullptr);

    for (MemoryAppEntry &app : scanned.memoryApps)
        app.isSelected = app.id == closing.id || app.id == staying.id;
    QList<UtilityProgress> progress;
    const UtilityReport after = quitApps(scanned, sources, [&](const UtilityProgress &value) { progress.append(value); });
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().message, QStringLiteral("Quit 1 of 2 \u2014 1 still open"));
    // The bytes freed are the closed one's, read just before it was asked.
    EXPECT_GT(after.bytesFreed, 8 << 20);
    EXPECT_LT(after.bytesFreed, closing.residentBytes * 2);
    EXPECT_EQ(closes->state(), QProcess::NotRunning);
    EXPECT_EQ(unsaved->state(), QProcess::Running);
    EXPECT_NE(entryFor(after, unsaved->processId()), nullptr);
    EXPECT_EQ(entryFor(after, closes->processId()), nullptr);
    unsaved->kill();
    unsaved->waitForFinished(3000);
}

// A window without a class or a pid (as xev makes) is listed by its program's name; two
// windows of one class are told apart by their titles.
TEST(MemoryReliefX11, WindowsWithoutAClassOrWithASharedOneHaveTellingNames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "Xvfb and openbox are installed by scripts/install-deps.sh";
    OwnDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    const auto classless = startWindow("-", "close", "nopid", "Event Tester");
    const auto first = startWindow("VellomarTwinTest", "close", "pid", "notes");
    const auto second = startWindow("VellomarTwinTest", "close", "pid", "build");

    const MemorySources sources = MemorySources::system();
    UtilityReport scanned;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scanned = scanMemory(sources, [](const UtilityProgress &) {});
            return entryFor(scanned, classless->processId()) && entryFor(scanned, first->processId())
                && entryFor(scanned, second->processId());
        },
        30000));
    EXPECT_EQ(entryFor(scanned, classless->processId())->name, QStringLiteral("vellomar_test_window"));
    EXPECT_EQ(entryFor(scanned, first->processId())->name, QStringLiteral("VellomarTwinTest \u2014 notes"));
    EXPECT_EQ(entryFor(scanned, second->processId())->name, QStringLiteral("VellomarTwinTest \u2014 build"));
    for (const auto *process : {&classless, &first, &second}) {
        (*process)->kill();
        (*process)->waitForFinished(3000);
    }
}

#include "EndToEndRun.h"
#include "platform/FaultInjection.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"

#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace vellomar::app {
namespace {

// Changes to the stability history asked for just before the user quits are on disk once the
// application has exited: it drains the history's writer before it goes. The writer is held
// at its first step until the window has gone, so every change is still waiting when the
// application starts to close.
TEST(AppExitTest, HistoryChangesAskedForAtQuitAreOnDiskAfterTheApplicationExits)
{
    qputenv("VELLOMAR_TEST_SUITE", "AppExit");
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    QSemaphore windowGone;
    std::atomic<bool> held = false;
    const platform::ScopedFaultHandler hold([&](platform::FileOperation, const QString &path) {
        if (path.contains(QStringLiteral("/Stability/")) && !held.exchange(true))
            windowGone.tryAcquire(1, 30000);
        return 0;
    });

    constexpr int kChanges = 50;
    bool asked = false;
    runAndCapture({QStringLiteral("--uitesting"), QStringLiteral("--uitesting-accepted-legal"),
                   QStringLiteral("--uitesting-marketing-screenshots"),
                   QStringLiteral("--uitesting-capture-name=exit"),
                   QStringLiteral("--uitesting-screenshot-dir=") + shots.path()},
                  [&](QWidget &window) {
                      if (!asked) {
                          asked = true;
                          QObject::connect(&window, &QObject::destroyed, [&windowGone] { windowGone.release(); });
                          for (int i = 0; i < kChanges; ++i) {
                              stability::StabilityEvent event;
                              event.ts = QDateTime::currentDateTimeUtc();
                              event.note = QStringLiteral("asked at quit %1").arg(i);
                              (void)stability::StabilityHistoryWriter::appendEvent(event);
                          }
                      }
                      return held.load();
                  });

    const QList<stability::StabilityEvent> events = stability::StabilityHistoryStore::readEvents();
    ASSERT_EQ(events.size(), kChanges);
    for (int i = 0; i < kChanges; ++i)
        EXPECT_EQ(events.at(i).note, QStringLiteral("asked at quit %1").arg(i));
    qunsetenv("VELLOMAR_TEST_SUITE");
}

} // namespace
} // namespace vellomar::app

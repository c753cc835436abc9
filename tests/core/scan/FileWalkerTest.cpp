#include "core/scan/FileWalker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace vellomar::core;

// The walker lists on no more threads than its width: at width 1 (the "efficient" speed) it
// never hands work to its helper pool, so a pool whose only thread is busy elsewhere does not
// hold it up. Wider, it uses the pool for the statuses of a large folder.
TEST(FileWalker, ListsOnNoMoreThreadsThanItsWidth)
{
    QTemporaryDir dir;
    for (int i = 0; i < 600; ++i) {
        QFile file(dir.filePath(QStringLiteral("f%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    constexpr int kBusyMs = 1500;
    for (const int width : {1, 4}) {
        SCOPED_TRACE(width);
        QThreadPool helpers;
        helpers.setMaxThreadCount(1);
        QSemaphore release;
        helpers.start([&release] { release.tryAcquire(1, kBusyMs); });

        FileWalker walker(&helpers, width);
        int entries = 0;
        QElapsedTimer timer;
        timer.start();
        walker.walk(dir.path(), [&entries](const WalkedEntry &) { return ++entries > 0; });
        const qint64 elapsed = timer.elapsed();
        release.release();
        helpers.waitForDone();
        EXPECT_EQ(entries, 600);
        if (width == 1)
            EXPECT_LT(elapsed, kBusyMs / 2);
        else
            EXPECT_GE(elapsed, kBusyMs / 2); // it waited for the pool: the pool was used
    }
}

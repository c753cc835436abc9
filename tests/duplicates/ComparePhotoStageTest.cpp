/*
 * Sends real mouse, wheel and resize events to two photo stages that share one viewport model,
 * then checks how the model and the drawn rectangles answer. The fixture writes two plain pictures
 * to a temporary folder, hands their paths to the stages and waits for both images, so its tests
 * start from decoded pictures in widgets of 200 × 100. A change made through one stage is read
 * back from the shared viewport or from the other stage. The last test uses the loader alone and
 * fills the decode pool's threads to control which queued paths get to run.
 */
#include "duplicates/ComparePhotoLoader.h"
#include "duplicates/ComparePhotoStage.h"
#include "duplicates/CompareViewportModel.h"
#include "previews/PreviewPool.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vellomar::testing {
namespace {

using duplicates::ComparePhotoStage;
using duplicates::CompareViewport;
using duplicates::CompareViewportModel;

// Two stages on one viewport, as the panes of a comparison hold them: A measures the
// one-to-one scale of its 400 × 300 picture, B shows a picture of another size.
class ComparePhotoStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        stageA = std::make_unique<ComparePhotoStage>(viewport, true);
        stageB = std::make_unique<ComparePhotoStage>(viewport, false);
        for (auto *stage : {stageA.get(), stageB.get()}) {
            stage->resize(200, 100);
            stage->show();
        }
        stageA->setPath(picture(QStringLiteral("a.png"), QSize(400, 300)));
        stageB->setPath(picture(QStringLiteral("b.png"), QSize(1600, 1200)));
        // Decoding ends on a later turn of the event loop, and qWaitFor keeps that loop running. A
        // fatal failure in SetUp makes gtest skip the test body, so no test runs on a null image.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            return !stageA->loader().image().isNull() && !stageB->loader().image().isNull();
        }, 30000));
    }

    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // sendEvent delivers synchronously, so the viewport can be read as soon as this returns. The
    // move names no button of its own and reports the left one as held, as Qt does for a real
    // drag.
    static void drag(QWidget *widget, QPointF from, QPointF to)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    // Members are destroyed in reverse order: the stages go first, then the viewport they were
    // built on, then the folder with their pictures.
    QTemporaryDir m_dir{testHomeDirectory() + QStringLiteral("/stage-XXXXXX")};
    CompareViewportModel viewport;
    std::unique_ptr<ComparePhotoStage> stageA;
    std::unique_ptr<ComparePhotoStage> stageB;
};

TEST_F(ComparePhotoStageTest, OnlyPaneAMeasuresOneToOne)
{
    // 400 × 300 into 200 × 100: fit = min(0.5, 0.333) → one-to-one at 3.
    EXPECT_NEAR(viewport.value().oneToOneScale, 3.0, 1e-9);
    // Measured from B, one-to-one would become 1 / min(50/1600, 50/1200) = 32.
    stageB->resize(50, 50);
    EXPECT_NEAR(viewport.value().oneToOneScale, 3.0, 1e-9) << "B's picture never changes it";
    // The stage now has the size of A's picture, so fit is 1 and one-to-one drops to 1.
    stageA->resize(400, 300);
    EXPECT_NEAR(viewport.value().oneToOneScale, 1.0, 1e-9);
}

TEST_F(ComparePhotoStageTest, DraggingPansBothPicturesOnlyAboveFit)
{
    drag(stageA.get(), {100, 50}, {140, 70});
    EXPECT_TRUE(viewport.value().offset.isNull()) << "no pan at fit";

    viewport.setValue({2, QPointF(), 3});
    drag(stageA.get(), {100, 50}, {104, 52});
    EXPECT_TRUE(viewport.value().offset.isNull()) << "below the 10-point threshold";
    drag(stageA.get(), {100, 50}, {140, 70});
    // The whole way from the press counts, threshold included: (140 - 100, 70 - 50).
    EXPECT_EQ(viewport.value().offset, QPointF(40, 20));
    const QRectF a = stageA->pictureRect();
    const QRectF b = stageB->pictureRect();
    EXPECT_EQ(a.center(), b.center()) << "both pictures move alike";
    // The middle of a 200 × 100 stage is (100, 50); the offset (40, 20) moves it here.
    EXPECT_EQ(a.center(), QPointF(140, 70));
}

TEST_F(ComparePhotoStageTest, CtrlWheelZoomsAndAPlainWheelDoesNot)
{
    const auto wheel = [this](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(100, 50), stageB->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stageB.get(), &event);
    };
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(viewport.value().scale, 1.0);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(viewport.value().scale, 1.5);
    // One notch in led from 1 to 1.5; two notches out end at 1, so zooming out stops at fit.
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(viewport.value().scale, 1.0);
}

TEST(ComparePhotoLoaderTest, ADecodeWaitingForAThreadNeverRunsOnceItsPictureIsReplaced)
{
    // Every decode thread held, so the loads below queue as they do when the user steps
    // through pairs faster than pictures decode.
    QThreadPool *pool = previews::previewDecodePool();
    QSemaphore release;
    QSemaphore holding;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            holding.release();
            release.acquire();
        });
    // The loads may only be queued once every thread sits in acquire(); with one thread free, the
    // first path could be decoded before it is replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.available() == pool->maxThreadCount(); }, 30000));

    // The decode function runs on pool threads while the test thread reads the list, so both sides
    // take this lock.
    QMutex mutex;
    QStringList decoded;
    duplicates::ComparePhotoLoader loader(nullptr, [&](const QString &path) {
        const QMutexLocker lock(&mutex);
        decoded.append(path);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    for (const QString &path : {QStringLiteral("/first.png"), QStringLiteral("/second.png"), QStringLiteral("/shown.png")})
        loader.load(path);
    release.release(pool->maxThreadCount());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.isLoading(); }, 30000));
    EXPECT_EQ(loader.path(), QStringLiteral("/shown.png"));
    EXPECT_FALSE(loader.image().isNull());
    // Everything queued before the last load has run once the pool is idle again.
    ASSERT_TRUE(pool->waitForDone(30000));
    const QMutexLocker lock(&mutex);
    EXPECT_EQ(decoded.join(u' ').toStdString(), "/shown.png");
}

} // namespace
} // namespace vellomar::testing

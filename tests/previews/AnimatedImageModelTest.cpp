/*
 * Drives an animated-image model through loading, playing, pausing and restarting, with a hand-run
 * scheduler in place of real time. A test prepares decoded frames, hands them to the model through
 * an injected decoder and turns the Qt event loop until loading ends. It then runs scheduled
 * callbacks one at a time and reads the picture shown after them. Where the playback mode matters
 * from the first frame it is set before the load, because an animation is already playing when
 * loading ends.
 */
#include "ManualScheduler.h"

#include "previews/AnimatedImageModel.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "previews/PreviewPool.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using vellomar::previews::AnimatedImageModel;
using vellomar::previews::AnimatedImagePlaybackMode;
using vellomar::previews::DecodedFrames;
using vellomar::previews::testing::ManualScheduler;

namespace {

// Frames of distinct sizes, so the frame shown can be told from its width.
DecodedFrames framesWithDelays(const QList<double> &delays)
{
    DecodedFrames decoded;
    for (qsizetype i = 0; i < delays.size(); ++i) {
        // Widths start at 10 because a QImage of width 0 is null; index 3 becomes a picture 13
        // pixels wide.
        QImage frame(int(10 + i), 8, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        decoded.frames.append(frame);
        decoded.delays.append(delays.at(i));
    }
    return decoded;
}

// Undoes the width offset. A null image has width 0 and gives -10, which cannot be mistaken for a
// frame index.
int shownFrame(const AnimatedImageModel &model)
{
    return model.currentImage().width() - 10;
}

// A model whose decoder hands out prepared results by path.
struct ModelFixture {
    // The decoder keeps its own copy of the table, so it does not reach back into the fixture
    // while decoding. A path missing from the table yields nullopt, which plays the part of a file
    // that fails to decode.
    explicit ModelFixture(QHash<QString, DecodedFrames> byPath)
        : model(scheduler, [byPath](const QString &path) -> std::optional<DecodedFrames> {
              if (!byPath.contains(path))
                  return std::nullopt;
              return byPath.value(path);
          })
    {
    }

    // The wait turns the event loop so that the decoded result can arrive. ASSERT_TRUE needs a
    // void function and leaves this helper alone on failure, so the calling test still runs on.
    void loadAndWait(const QString &path)
    {
        model.load(path);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !model.isLoading(); }));
    }

    // Declared before the model because members are built in order and destroyed in reverse: the
    // model is given a finished scheduler, which also outlives it.
    ManualScheduler scheduler;
    AnimatedImageModel model;
};

// The indexes shown while the clock runs through `steps` frame changes.
QList<int> playedIndexes(ModelFixture &fixture, int steps)
{
    // The picture already up is the first entry, so `steps` changes give at most steps + 1
    // indexes. The list ends early when the scheduler has nothing left to run.
    QList<int> shown{shownFrame(fixture.model)};
    for (int i = 0; i < steps && fixture.scheduler.runNext(); ++i)
        shown.append(shownFrame(fixture.model));
    return shown;
}

} // namespace

TEST(AnimatedImageModelTest, EachModePlaysItsFrameSequence)
{
    struct Case {
        AnimatedImagePlaybackMode mode;
        QList<int> expected;
    };
    // In `once` the final 3 appears twice because the last frame is held too, and the callback
    // ending that hold leaves the picture alone. In `bounce` the end frames are not doubled: 2, 3,
    // 2 and 1, 0, 1.
    const Case cases[] = {
        {AnimatedImagePlaybackMode::loop, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {AnimatedImagePlaybackMode::once, {0, 1, 2, 3, 3}},
        {AnimatedImagePlaybackMode::bounce, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.mode).toStdString());
        // A new fixture for each case keeps the mode and position of one from leaking into the
        // next.
        ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.1, 0.1, 0.1, 0.1})}});
        fixture.model.setPlaybackMode(testCase.mode);
        fixture.loadAndWait(QStringLiteral("a.gif"));
        ASSERT_TRUE(fixture.model.isPlaying());
        EXPECT_EQ(playedIndexes(fixture, int(testCase.expected.size()) - 1), testCase.expected);
    }
}

TEST(AnimatedImageModelTest, OnceStopsOnTheLastFrameAndPlayShowsItOnceMore)
{
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.1, 0.1, 0.3})}});
    fixture.model.setPlaybackMode(AnimatedImagePlaybackMode::once);
    fixture.loadAndWait(QStringLiteral("a.gif"));
    // This loop ends because `once` stops asking for callbacks after the last frame; in a
    // repeating mode it would run for ever.
    while (fixture.scheduler.runNext()) {
    }
    EXPECT_FALSE(fixture.model.isPlaying());
    EXPECT_EQ(shownFrame(fixture.model), 2);
    EXPECT_EQ(fixture.model.frameLabel(), QStringLiteral("Frame 3/3"));

    // Playing again from the end does not rewind. The last frame's own 0.3 s hold is requested
    // once more, and when it runs out playback stops with nothing pending.
    fixture.model.play();
    EXPECT_TRUE(fixture.model.isPlaying());
    EXPECT_EQ(fixture.scheduler.nextRequestedDelay(), 300ms);
    ASSERT_TRUE(fixture.scheduler.runNext());
    EXPECT_FALSE(fixture.model.isPlaying());
    EXPECT_EQ(shownFrame(fixture.model), 2);
    EXPECT_EQ(fixture.scheduler.pendingCount(), 0u);
}

TEST(AnimatedImageModelTest, EachFrameStaysForItsOwnDelayWithAFloorOfTwentyMilliseconds)
{
    // Stored delays are kept as the file gives them; only the hold has a lower bound.
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.25, 0.01, 0.08})}});
    fixture.loadAndWait(QStringLiteral("a.gif"));
    EXPECT_EQ(fixture.model.delays(), (QList<double>{0.25, 0.01, 0.08}));

    QList<std::chrono::microseconds> holds;
    for (int i = 0; i < 4; ++i) {
        // Read the delay before running the callback, since running it brings in the next frame's
        // request. The fourth reading is frame 0 again after the wrap, and the stored 0.01 s is
        // held for 20 ms.
        holds.append(fixture.scheduler.nextRequestedDelay());
        ASSERT_TRUE(fixture.scheduler.runNext());
    }
    EXPECT_EQ(holds, (QList<std::chrono::microseconds>{250ms, 20ms, 80ms, 250ms}));
}

TEST(AnimatedImageModelTest, FrameDoesNotChangeBeforeItsDelayHasPassed)
{
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.5, 0.5})}});
    fixture.loadAndWait(QStringLiteral("a.gif"));
    // The two advances add up to exactly the 500 ms hold, so the change is pinned to the last
    // millisecond.
    fixture.scheduler.advance(499ms);
    EXPECT_EQ(shownFrame(fixture.model), 0);
    fixture.scheduler.advance(1ms);
    EXPECT_EQ(shownFrame(fixture.model), 1);
}

TEST(AnimatedImageModelTest, SingleFrameIsStillAndPlayChangesNothing)
{
    ModelFixture fixture({{QStringLiteral("still.gif"), framesWithDelays({0.1})}});
    fixture.loadAndWait(QStringLiteral("still.gif"));
    EXPECT_FALSE(fixture.model.isAnimated());
    EXPECT_FALSE(fixture.model.currentImage().isNull());
    // Attached after the load, so it counts just the signals that play() and restart() cause.
    QSignalSpy playing(&fixture.model, &AnimatedImageModel::isPlayingChanged);
    fixture.model.play();
    fixture.model.restart();
    EXPECT_EQ(playing.count(), 0);
    EXPECT_EQ(fixture.scheduler.pendingCount(), 0u);
    EXPECT_EQ(fixture.model.frameLabel(), QString());
}

TEST(AnimatedImageModelTest, FileThatDoesNotDecodeLeavesTheModelEmpty)
{
    // With an empty table every path fails to decode. The wait in loadAndWait also shows that a
    // failure ends the loading state.
    ModelFixture fixture({});
    fixture.loadAndWait(QStringLiteral("broken.gif"));
    EXPECT_TRUE(fixture.model.currentImage().isNull());
    EXPECT_FALSE(fixture.model.isAnimated());
    EXPECT_FALSE(fixture.model.isPlaying());
}

TEST(AnimatedImageModelTest, SupersededLoadIsDroppedAndLoadingStaysUntilTheLatestLands)
{
    // The first decode is held until the second has been applied.
    QSemaphore releaseFirst;
    ManualScheduler scheduler;
    AnimatedImageModel model(scheduler, [&releaseFirst](const QString &path) -> std::optional<DecodedFrames> {
        if (path == QLatin1String("first.gif")) {
            releaseFirst.acquire();
            return framesWithDelays({0.1, 0.1, 0.1});
        }
        return framesWithDelays({0.1});
    });
    model.load(QStringLiteral("first.gif"));
    const QUuid firstToken = model.loadToken();
    // A fresh token belongs to no load. The two frames would make the model animated if they were
    // taken.
    model.applyDecodedFrames(QUuid::createUuid(), framesWithDelays({0.1, 0.1}));
    EXPECT_TRUE(model.isLoading()) << "a result with a stranger's token changes nothing";

    // The first decode is still held here, so the second has to get through without waiting for
    // it.
    model.load(QStringLiteral("second.gif"));
    ASSERT_TRUE(QTest::qWaitFor([&model] { return !model.isLoading(); }));
    EXPECT_FALSE(model.isAnimated());

    releaseFirst.release();
    // Waiting for the pool lets the late worker finish, and processing events delivers whatever it
    // queued. Applying the first token by hand then tests the same rejection without depending on
    // threads. Three frames would show up as an animation; one frame means the second result
    // survived.
    vellomar::previews::previewDecodePool()->waitForDone();
    QCoreApplication::processEvents();
    model.applyDecodedFrames(firstToken, framesWithDelays({0.1, 0.1, 0.1}));
    EXPECT_FALSE(model.isAnimated());
    EXPECT_EQ(model.frameCount(), 1);
}

TEST(AnimatedImageModelTest, NewLoadStopsTheOldTimingLoop)
{
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.1, 0.1, 0.1})},
                          {QStringLiteral("b.gif"), framesWithDelays({0.1})}});
    fixture.loadAndWait(QStringLiteral("a.gif"));
    ASSERT_TRUE(fixture.model.isPlaying());
    // The checks follow without turning the event loop, so they see what load() does at once, not
    // the effect of the new result.
    fixture.model.load(QStringLiteral("b.gif"));
    EXPECT_FALSE(fixture.model.isPlaying());
    EXPECT_EQ(fixture.scheduler.pendingCount(), 0u);
    EXPECT_TRUE(fixture.model.currentImage().isNull()) << "the old file's frame is gone at once";
}

TEST(AnimatedImageModelTest, RestartWhilePausedPlaysFromTheFirstFrame)
{
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.1, 0.1, 0.1, 0.1})}});
    fixture.loadAndWait(QStringLiteral("a.gif"));
    fixture.scheduler.runNext();
    fixture.scheduler.runNext();
    fixture.model.pause();
    EXPECT_EQ(fixture.scheduler.pendingCount(), 0u);
    EXPECT_EQ(shownFrame(fixture.model), 2);

    // Changing the mode and restarting must leave a single callback pending; a second one would
    // advance the frames too fast.
    fixture.model.setPlaybackMode(AnimatedImagePlaybackMode::bounce);
    fixture.model.restart();
    EXPECT_TRUE(fixture.model.isPlaying());
    EXPECT_EQ(shownFrame(fixture.model), 0);
    EXPECT_EQ(fixture.model.frameLabel(), QStringLiteral("Frame 1/4"));
    EXPECT_EQ(fixture.scheduler.pendingCount(), 1u) << "one timing loop only";
}

TEST(AnimatedImageModelTest, PausingInBounceThenPlayingContinuesForward)
{
    ModelFixture fixture({{QStringLiteral("a.gif"), framesWithDelays({0.1, 0.1, 0.1, 0.1})}});
    fixture.model.setPlaybackMode(AnimatedImagePlaybackMode::bounce);
    fixture.loadAndWait(QStringLiteral("a.gif"));
    for (int i = 0; i < 4; ++i)
        fixture.scheduler.runNext(); // 0 1 2 3 2: travelling back
    ASSERT_EQ(shownFrame(fixture.model), 2);
    // Had the backward direction survived the pause, the next frame would be 1 instead of 3.
    fixture.model.pause();
    fixture.model.play();
    fixture.scheduler.runNext();
    EXPECT_EQ(shownFrame(fixture.model), 3);
}

/*
 * Tests the player model's life cycle on two separate clocks. Pauses and position ticks run on a
 * ManualScheduler, which stands still until a test advances it, so delays can be checked to the
 * millisecond. Loading, seeking and reading a duration happen in Qt's event loop and are awaited
 * with qWaitFor(). A test usually calls prepare(), advances past the pause, and then finds the
 * player that the fixture's factory made. Tests of scheduling use paths as mere names, while those
 * that need a duration or real playback write a short clip first.
 */
#include "../media/MediaFixtures.h"
#include "ManualScheduler.h"

#include "previews/MediaPlayerModel.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vellomar::core::MediaKind;
using vellomar::previews::MediaPlayerModel;
using vellomar::previews::testing::ManualScheduler;
namespace fixtures = vellomar::media::testing;

namespace {

// Players without media, named after their file, so the tests can count them without
// starting a media pipeline.
struct PlayerFixture {
    // The factory records the path in `made` and in the player's object name, but gives the player
    // no source. A test can thus tell how many players were made, and for which file, while any
    // source found later must have been set by the model.
    PlayerFixture()
        : model(scheduler, [this](const QString &path) {
              auto *player = new QMediaPlayer;
              player->setObjectName(path);
              made.append(path);
              return player;
          })
    {
    }

    // The model works with this scheduler and its factory appends to `made`, so both are declared
    // first: they are built before the model and destroyed after it.
    ManualScheduler scheduler;
    QStringList made;
    MediaPlayerModel model;
};

// A 3-second clip of 160 × 120 frames, written in `dir`.
QString writeThreeSecondClip(const QTemporaryDir &dir)
{
    fixtures::MovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    // 60 frames at 20 per second make the 3 seconds.
    spec.frames = 60;
    spec.framesPerSecond = 20;
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    const QString failure = fixtures::writeMovie(path, spec);
    // writeMovie() returns an error text, empty on success. This helper turns that round: an empty
    // path means failure, which callers assert against.
    return failure.isEmpty() ? path : QString();
}

} // namespace

TEST(MediaPlayerModelTest, PrepareMakesThePlayerAfterItsPause)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    EXPECT_TRUE(fixture.model.isLoading());
    // The pause is 30 ms: nothing may exist at 29 ms, and the scheduler runs a call that is due
    // exactly at the end of a step, so one more millisecond makes the player.
    fixture.scheduler.advance(29ms);
    EXPECT_EQ(fixture.model.player(), nullptr);
    fixture.scheduler.advance(1ms);
    ASSERT_NE(fixture.model.player(), nullptr);
    EXPECT_FALSE(fixture.model.isLoading());
    EXPECT_EQ(fixture.model.player()->objectName(), QStringLiteral("/clips/a.mov"));
}

TEST(MediaPlayerModelTest, TwoQuickPreparesMakeOnePlayerForTheSecondFile)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    // 10 ms into the first pause of 30 ms. By 210 ms the first call would have fallen due as well,
    // so a list with just the second file shows that the new prepare dropped it.
    fixture.scheduler.advance(10ms);
    fixture.model.prepare(QStringLiteral("/clips/b.mov"), MediaKind::video);
    fixture.scheduler.advance(200ms);
    EXPECT_EQ(fixture.made, QStringList{QStringLiteral("/clips/b.mov")});
    ASSERT_NE(fixture.model.player(), nullptr);
    EXPECT_EQ(fixture.model.player()->objectName(), QStringLiteral("/clips/b.mov"));
}

TEST(MediaPlayerModelTest, TearDownDuringThePauseMeansNoPlayerIsEverMade)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::audio);
    fixture.scheduler.advance(15ms);
    fixture.model.tearDown();
    EXPECT_FALSE(fixture.model.isLoading());
    // Far beyond the pause, so a call that survived tearDown() would have run and left an entry in
    // `made`.
    fixture.scheduler.advance(1s);
    EXPECT_TRUE(fixture.made.isEmpty());
    EXPECT_EQ(fixture.model.player(), nullptr);
    EXPECT_EQ(fixture.model.timeText(), QStringLiteral("0:00 / 0:00"));
}

TEST(MediaPlayerModelTest, TearDownDropsThePlayerAndResetsEverything)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    fixture.scheduler.advance(30ms);
    ASSERT_NE(fixture.model.player(), nullptr);
    // A non-zero position, so that the reset to 0 can be seen.
    fixture.model.setCurrentSeconds(12);
    // Attached once the player exists, so the count covers the change made by tearDown() and not
    // the player's creation.
    QSignalSpy playerChanges(&fixture.model, &MediaPlayerModel::playerChanged);
    fixture.model.tearDown();
    EXPECT_EQ(fixture.model.player(), nullptr);
    EXPECT_EQ(playerChanges.count(), 1);
    EXPECT_EQ(fixture.model.currentSeconds(), 0);
    EXPECT_EQ(fixture.scheduler.pendingCount(), 0u) << "the position reader stops with the player";
}

TEST(MediaPlayerModelTest, PlayBeforeAnyPrepareDoesNothing)
{
    PlayerFixture fixture;
    fixture.model.play();
    fixture.model.togglePlay();
    // Runs anything that the two calls might have scheduled; with no file prepared yet there is
    // nothing for them to start.
    fixture.scheduler.advance(1s);
    EXPECT_TRUE(fixture.made.isEmpty());
    EXPECT_FALSE(fixture.model.isPlaying());
    EXPECT_FALSE(fixture.model.isLoading());
}

TEST(MediaPlayerModelTest, PlayAfterTearDownPreparesTheLastFileAgain)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    // Torn down before the first pause ends, so the single player in `made` can come only from
    // play().
    fixture.model.tearDown();
    fixture.model.play();
    // play() without a player does not make one at once: it goes through the loading state and a
    // pause again.
    EXPECT_TRUE(fixture.model.isLoading());
    fixture.scheduler.advance(80ms);
    EXPECT_EQ(fixture.made, QStringList{QStringLiteral("/clips/a.mov")});
}

TEST(MediaPlayerModelTest, NotReportedPlayingWhenPlaybackNeverStarted)
{
    // A player that has nothing to play (as for a file that cannot be played) stays stopped,
    // so the play button must not turn into a pause button.
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    fixture.model.tearDown();
    // Playback is asked for while no player exists, so the request has to be carried over until
    // the pause has passed. The toggle further down covers the other route, with the player
    // already there.
    fixture.model.play();
    fixture.scheduler.advance(80ms);
    ASSERT_NE(fixture.model.player(), nullptr);
    EXPECT_FALSE(fixture.model.isPlaying());

    fixture.model.togglePlay();
    EXPECT_FALSE(fixture.model.isPlaying());
}

TEST(MediaPlayerModelTest, DelayedPlayWithoutAPlayerStaysStopped)
{
    // The player for the replayed file cannot be made; nothing plays, so nothing says so.
    ManualScheduler scheduler;
    // The factory may return null, and the model has to go on without a player.
    MediaPlayerModel model(scheduler, [](const QString &) -> QMediaPlayer * { return nullptr; });
    model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::video);
    // The first attempt has already failed when play() is called, so play() sets off a second one,
    // which fails too.
    scheduler.advance(30ms);
    model.play();
    scheduler.advance(1s);
    EXPECT_EQ(model.player(), nullptr);
    EXPECT_FALSE(model.isPlaying());
}

TEST(MediaPlayerModelTest, PositionTicksAreDroppedWhileTheScrubberIsDragged)
{
    PlayerFixture fixture;
    fixture.model.prepare(QStringLiteral("/clips/a.mov"), MediaKind::audio);
    fixture.scheduler.advance(30ms);
    fixture.model.setSeeking(true);
    fixture.model.setCurrentSeconds(7.5);
    // Long enough for several position ticks. One that got through would overwrite 7.5 with this
    // player's position, 0.
    fixture.scheduler.advance(1s);
    EXPECT_EQ(fixture.model.currentSeconds(), 7.5);
    // 7.5 is rounded up to 8 for display. The duration stays 0:00 because the path leads to no
    // readable clip.
    EXPECT_EQ(fixture.model.timeText(), QStringLiteral("0:08 / 0:00"));

    // Released: the position is read again on the next tick (this player has none).
    fixture.model.setSeeking(false);
    fixture.scheduler.advance(250ms);
    EXPECT_EQ(fixture.model.currentSeconds(), 0);
}

TEST(MediaPlayerModelTest, ThePlayerGetsItsFileOnlyWhenPlaybackIsAskedFor)
{
    // Giving a player its file builds and prerolls its pipeline: a prepared file that is never
    // played must not pay for that, whichever control first asks for playback.
    struct Case {
        const char *name;
        std::function<void(MediaPlayerModel &)> ask;
        // Whether the control also starts playback. Releasing the scrubber needs the file for
        // seeking but must leave the player stopped.
        bool plays;
    };
    const Case cases[] = {
        {"play", [](MediaPlayerModel &model) { model.play(); }, true},
        {"play/pause", [](MediaPlayerModel &model) { model.togglePlay(); }, true},
        {"scrubber released",
         [](MediaPlayerModel &model) {
             model.setSeeking(true);
             model.setCurrentSeconds(1.5);
             model.setSeeking(false);
         },
         false},
    };
    QTemporaryDir dir;
    const QString clip = writeThreeSecondClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, since a player that has its file would no longer show which
        // control gave it.
        PlayerFixture fixture;
        fixture.model.prepare(clip, MediaKind::video);
        fixture.scheduler.advance(30ms);
        QMediaPlayer *player = fixture.model.player();
        ASSERT_NE(player, nullptr);
        EXPECT_FALSE(fixture.model.isLoading());
        // A further second after the pause, so that neither preparing nor the position ticks hand
        // over the file.
        fixture.scheduler.advance(1s);
        EXPECT_TRUE(player->source().isEmpty()) << "a prepared player was given its file before playback";
        EXPECT_EQ(player->mediaStatus(), QMediaPlayer::NoMedia);

        c.ask(fixture.model);
        // Read without waiting: the source is set within the call itself, whereas reaching the
        // playing state or the new position takes the event loop.
        EXPECT_EQ(player->source().toLocalFile().toStdString(), clip.toStdString());
        if (c.plays) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
        } else {
            EXPECT_NE(player->playbackState(), QMediaPlayer::PlayingState);
            // The seek waits for the freshly given file to be able to seek.
            EXPECT_TRUE(QTest::qWaitFor([&] { return player->position() == 1500; }));
        }
        // Ends playback before the next case. The local `player` pointer must not be used after
        // this.
        fixture.model.tearDown();
    }
}

TEST(MediaPlayerModelTest, TheDurationIsReadFromTheFileBeforeItPlays)
{
    QTemporaryDir dir;
    const QString clip = writeThreeSecondClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    PlayerFixture fixture;
    fixture.model.prepare(clip, MediaKind::video);
    fixture.scheduler.advance(30ms);
    ASSERT_NE(fixture.model.player(), nullptr);
    // The duration arrives later than the player and through the event loop, so advancing the
    // scheduler would not bring it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.model.durationSeconds() > 0; }));
    EXPECT_NEAR(fixture.model.durationSeconds(), 3.0, 0.05);
    EXPECT_EQ(fixture.model.timeText(), QStringLiteral("0:00 / 0:03"));
    // The source is still empty, so the duration was found without loading the clip into the
    // player.
    EXPECT_TRUE(fixture.model.player()->source().isEmpty());
}

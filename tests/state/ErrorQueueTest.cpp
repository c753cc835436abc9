/*
 * Plays short sessions against an ErrorQueue: set() with a text reports a message, and set() with
 * nothing dismisses the shown one. After the last step the shown message, the number of
 * shownChanged signals and the queue's size are compared with the table.
 */
#include "state/ErrorQueue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using vellomar::app::ErrorQueue;

namespace {

// One step of a session: a message reported, or (none) the user dismissing the alert.
using Step = std::optional<const char *>;

} // namespace

TEST(ErrorQueue, ShowsTheOldestUntilDismissedAndNeverLosesOneToALaterOne)
{
    const struct {
        const char *name;
        std::initializer_list<Step> steps;
        std::optional<const char *> shown;
        // Counts messages coming into view, not changes of text: in the case with two waiting
        // "a"s, the second one replaces the first and still signals.
        int shownChanges;
        // Includes the shown message. The queue holds eight: when "9" arrives, "1" stays because
        // it is shown and "2" is dropped, so dismissing "1" shows "3" and leaves seven.
        qsizetype waiting;
    } cases[] = {
        {"nothing reported", {}, std::nullopt, 0, 0},
        {"one message", {"a"}, "a", 1, 1},
        {"a later message waits behind the shown one", {"a", "b"}, "a", 1, 2},
        {"dismissing shows the next", {"a", "b", std::nullopt}, "b", 2, 1},
        {"dismissing the last shows none", {"a", std::nullopt}, std::nullopt, 2, 0},
        {"dismissing with none shown changes nothing", {std::nullopt}, std::nullopt, 0, 0},
        {"an exact repeat of the newest is dropped", {"a", "a", std::nullopt}, std::nullopt, 2, 0},
        {"a repeat that is not consecutive is kept", {"a", "b", "a", std::nullopt, std::nullopt}, "a", 3, 1},
        {"the next message reading the same still shows again",
         {"a", "b", "a", "c", "d", "e", "f", "g", "h", std::nullopt},
         "a", 2, 7},
        {"when full the oldest waiting message makes room",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", std::nullopt},
         "3", 2, 7},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ErrorQueue queue;
        QSignalSpy changes(&queue, &ErrorQueue::shownChanged);
        for (const Step &step : testCase.steps)
            queue.set(step ? std::optional(QString::fromUtf8(*step)) : std::nullopt);
        const std::optional<QString> expected =
            testCase.shown ? std::optional(QString::fromUtf8(*testCase.shown)) : std::nullopt;
        EXPECT_EQ(queue.shown(), expected);
        EXPECT_EQ(changes.count(), testCase.shownChanges);
        EXPECT_EQ(queue.size(), testCase.waiting);
    }
}

/*
 * Builds the card of one duplicate group from hand-made data, with no application state and no
 * files on disk, and checks what it shows and which callback each click reaches. A card takes the
 * group, a flag that picks the exact or the review variant, and a set of actions. The tests find
 * its rows, badges, buttons and labels by object name and compare them with the group's own items
 * and keeper(), so that the mark on screen and the file that stays cannot drift apart.
 */
#include "support/ScreenTestSupport.h"

#include "platform/ByteCountText.h"
#include "duplicates/DuplicateGroupCard.h"
#include "duplicates/DuplicateItemRow.h"

#include <QPushButton>
#include <QTest>

namespace vellomar::testing {
namespace {

using duplicates::DuplicateGroupCard;
using duplicates::DuplicateItemRow;

// The sizes add up to 5500 and all differ, so each choice of keeper gives its own reclaimable
// total. The keeper is the middle item, which a card that simply marks its first row would get
// wrong. No id is set here: the tests rely on each new MediaItem having its own.
core::DuplicateGroup threePhotos()
{
    core::DuplicateGroup group;
    group.confidence = core::DuplicateConfidence::likely;
    group.kind = core::MediaKind::photo;
    const int64_t sizes[] = {3000, 2000, 500};
    for (int i = 0; i < 3; ++i) {
        core::MediaItem item;
        item.path = QStringLiteral("/nowhere/shots/IMG_%1.heic").arg(i);
        item.kind = core::MediaKind::photo;
        item.byteSize = sizes[i];
        group.items.append(item);
    }
    group.keeperID = group.items[1].id;
    return group;
}

// Callers use the index of a row as the index into group.items, so the order of the rows matters.
QList<DuplicateItemRow *> rowsOf(const DuplicateGroupCard &card)
{
    return shownChildren<DuplicateItemRow>(&card, QStringLiteral("exactItemRow"));
}

TEST(DuplicateGroupCardTest, MarksAsKeeperTheMemberTheQuarantineKeeps)
{
    const core::DuplicateGroup base = threePhotos();
    // Reclaimable is 5500 less the keeper's size: 5500 - 2000 = 3500, 5500 - 500 = 5000, and 5500
    // - 3000 = 2500 for both fallbacks to the first item.
    const struct {
        const char *name;
        QUuid keeperID;
        int keeperRow;
        int64_t reclaimable;
    } cases[] = {
        {"keeper id names the second item", base.items[1].id, 1, 3500},
        {"keeper id names the third item", base.items[2].id, 2, 5000},
        // A stale keeper id: keeper() falls back to the first member, and so must the mark,
        // or the card would offer to quarantine the file the group button keeps.
        {"keeper id names no item", QUuid::createUuid(), 0, 2500},
        {"keeper id is null", QUuid(), 0, 2500},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        core::DuplicateGroup group = base;
        group.keeperID = testCase.keeperID;
        DuplicateGroupCard card(group, true, {});
        card.show();

        const auto rows = rowsOf(card);
        ASSERT_EQ(rows.size(), 3);
        for (int i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const bool keeper = i == testCase.keeperRow;
            EXPECT_EQ(rows[i]->item().id, group.items[i].id);
            EXPECT_EQ(rows[i]->isKeeper(), keeper);
            // Badge and buttons exclude each other: the keeper row has the badge and neither
            // button, the other rows have both buttons and no badge.
            EXPECT_EQ(shownChildren(rows[i], QStringLiteral("exactKeeperBadge")).size(), keeper ? 1 : 0);
            EXPECT_EQ(shownChildren(rows[i], QStringLiteral("exactKeepThisButton")).size(), keeper ? 0 : 1);
            EXPECT_EQ(shownChildren(rows[i], QStringLiteral("exactQuarantineOneButton")).size(), keeper ? 0 : 1);
        }
        EXPECT_EQ(group.keeper().id, group.items[testCase.keeperRow].id);
        // The file count includes the keeper; the bytes cover only the others.
        EXPECT_EQ(labelText(&card, QStringLiteral("groupCardSummary")),
                  QStringLiteral("3 files \u00B7 %1 reclaimable").arg(platform::formatByteCount(testCase.reclaimable)));
    }
}

TEST(DuplicateGroupCardTest, KeepThisSaysItOnlyMovesTheKeeperMark)
{
    DuplicateGroupCard card(threePhotos(), true, {});
    // The card is not shown in this test; findChildren also returns hidden widgets.
    const auto buttons = card.findChildren<QPushButton *>(QStringLiteral("exactKeepThisButton"));
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton *button : buttons) {
        EXPECT_EQ(button->text(), QStringLiteral("Keep this"));
        EXPECT_FALSE(button->toolTip().contains(QStringLiteral("quarantine the others")))
            << button->toolTip().toStdString();
        EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Nothing moves"))) << button->toolTip().toStdString();
    }
}

TEST(DuplicateGroupCardTest, EachClickCallsItsOneActionWithItsRow)
{
    const core::DuplicateGroup group = threePhotos();
    QList<QUuid> kept;
    QList<QUuid> quarantinedOne;
    int extras = 0;
    DuplicateGroupCard::Actions actions;
    actions.onKeep = [&](const QUuid &id) { kept.append(id); };
    actions.onQuarantineOne = [&](const core::MediaItem &item) { quarantinedOne.append(item.id); };
    actions.onQuarantineExtras = [&] { ++extras; };
    // The lambdas hold references to the locals above, so the card is declared after them and
    // destroyed before them.
    DuplicateGroupCard card(group, false, actions);
    card.show();

    const auto rows = rowsOf(card);
    ASSERT_EQ(rows.size(), 3);
    // Row 1 is the keeper and has no buttons. Using row 2 for one action and row 0 for the other
    // exposes both a swapped callback and a wrong row.
    QTest::mouseClick(rows[2]->findChild<QPushButton *>(QStringLiteral("exactKeepThisButton")), Qt::LeftButton);
    QTest::mouseClick(rows[0]->findChild<QPushButton *>(QStringLiteral("exactQuarantineOneButton")), Qt::LeftButton);
    EXPECT_EQ(kept, QList<QUuid>{group.items[2].id});
    EXPECT_EQ(quarantinedOne, QList<QUuid>{group.items[0].id});
    EXPECT_EQ(extras, 0);

    QTest::mouseClick(card.findChild<QPushButton *>(QStringLiteral("quarantineDuplicatesButton")), Qt::LeftButton);
    EXPECT_EQ(extras, 1);
    // The group button must not also run the per-row actions, so both lists still hold the one id
    // from before.
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(quarantinedOne.size(), 1);
}

TEST(DuplicateGroupCardTest, TheTwoScreensDifferInIdentifierAndGroupButtonOnly)
{
    const struct {
        bool isExact;
        const char *identifier;
        const char *buttonTitle;
    } cases[] = {
        {true, "exactGroupCard", "Quarantine duplicates"},
        {false, "reviewGroupCard", "Keep selected, quarantine rest"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.identifier);
        DuplicateGroupCard card(threePhotos(), testCase.isExact, {});
        EXPECT_EQ(card.objectName(), QString::fromLatin1(testCase.identifier));
        // The identifier is for automation only; a screen reader never says it.
        EXPECT_NE(card.accessibleName(), QString::fromLatin1(testCase.identifier));
        const auto *button = card.findChild<QPushButton *>(QStringLiteral("quarantineDuplicatesButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromLatin1(testCase.buttonTitle));
        // The rows keep the name exactItemRow on the review card too, so a lookup by that name
        // works on both screens.
        EXPECT_EQ(card.findChildren<QWidget *>(QStringLiteral("exactItemRow")).size(), 3);
    }
}

TEST(DuplicateGroupCardTest, ALongNameStaysOnOneLineAndKeepsTheRowWidth)
{
    core::DuplicateGroup group = threePhotos();
    group.items[0].path = QStringLiteral("/nowhere/") + QString(40, QLatin1Char('d')) + QLatin1Char('/')
        + QString(300, QLatin1Char('n')) + QStringLiteral(".jpg");
    DuplicateGroupCard card(group, true, {});
    // A layout widens a window that is narrower than its minimum. If the 300-letter name set the
    // label's minimum width, the card would end up wider than 600.
    card.resize(600, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_LE(card.width(), 600);
    const auto rows = rowsOf(card);
    ASSERT_EQ(rows.size(), 3);
    // Row 1 has a short name, so equal heights mean that the long one did not wrap.
    EXPECT_EQ(rows[0]->height(), rows[1]->height());
    // The accessible name is the full file name without its folder, however much of it fits on
    // screen.
    EXPECT_EQ(rows[0]->accessibleName(), QString(300, QLatin1Char('n')) + QStringLiteral(".jpg"));
}

} // namespace
} // namespace vellomar::testing

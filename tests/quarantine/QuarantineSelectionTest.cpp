/*
 * Runs selection operations on six fixed records and checks what they leave behind: the selected
 * identifiers, the focus, the anchor and the range base. Letters stand for records, and small
 * helpers turn them into identifiers for both the steps and the expected values. A table feeds one
 * parameterised test, which starts each case from an empty selection. Separate tests after it
 * cover empty lists, a focus on a hidden record and the index returned by neighbourIndex().
 */
#include "quarantine/QuarantineSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vellomar::quarantine {
namespace {

// Six records a..f in visible order.
const QList<QUuid> &ids()
{
    // Made once, on the first call. The identifiers are random, so a fresh list per call would
    // make id('a') differ between a step and its expected value.
    static const QList<QUuid> all = [] {
        QList<QUuid> made;
        for (int i = 0; i < 6; ++i)
            made.append(QUuid::createUuid());
        return made;
    }();
    return all;
}
QUuid id(char letter)
{
    // 'c' - 'a' is 2, the third record. Only 'a' to 'f' are valid; 'g' would index past the end.
    return ids().at(letter - 'a');
}
QSet<QUuid> set(const std::string &letters)
{
    QSet<QUuid> made;
    for (char letter : letters)
        made.insert(id(letter));
    return made;
}
std::optional<QUuid> opt(char letter)
{
    // '-' means no value. The explicit optional gives both branches a common type, which nullopt
    // and a bare QUuid lack.
    return letter == '-' ? std::nullopt : std::optional<QUuid>(id(letter));
}

// One row of the table: the steps to run, then the four values expected after them. The name
// becomes part of the test's name, so it must be unique and made of letters and digits.
struct SelectionCase {
    const char *name;
    std::function<void(QuarantineSelection &)> steps;
    std::string selected;
    char focused;
    char anchor;
    std::string rangeBase;
};

class SelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTable, EndsWithTheExpectedSelection)
{
    const SelectionCase &c = GetParam();
    QuarantineSelection sel;
    c.steps(sel);
    EXPECT_EQ(sel.ids, set(c.selected));
    EXPECT_EQ(sel.focused, opt(c.focused));
    EXPECT_EQ(sel.anchor, opt(c.anchor));
    EXPECT_EQ(sel.rangeBase, set(c.rangeBase));
}

// Static storage lets the lambdas below use it without a capture.
const QList<QUuid> kVisible = ids();

INSTANTIATE_TEST_SUITE_P(
    Operations, SelectionTable,
    ::testing::Values(
        SelectionCase{"selectOnly", [](auto &s) { s.selectOnly(id('c')); }, "c", 'c', 'c', ""},
        SelectionCase{"extendFromAnchor",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          s.extend(id('c'), kVisible);
                      },
                      "abc", 'c', 'a', ""},
        SelectionCase{"secondExtendReplacesTheRange",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          s.extend(id('c'), kVisible);
                          // The range a to c shrinks to a to b: c is dropped because the anchor,
                          // still a, starts a new range.
                          s.extend(id('b'), kVisible);
                      },
                      "ab", 'b', 'a', ""},
        SelectionCase{"clickCtrlClickShiftClick",
                      [](auto &s) {
                          s.selectOnly(id('c'));
                          s.toggle(id('e'));
                          // The toggle left the anchor on e and the base as c and e; the range
                          // from e back to a is joined to that base.
                          s.extend(id('a'), kVisible);
                      },
                      "abcde", 'a', 'e', "ce"},
        SelectionCase{"toggleOffKeepsFocus",
                      [](auto &s) {
                          s.selectOnly(id('c'));
                          s.toggle(id('c'));
                      },
                      "", 'c', 'c', ""},
        SelectionCase{"extendWithAnchorFilteredOut",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          // The anchor a is not in this list, so no range can be drawn and only
                          // the target d is selected. The anchor itself stays.
                          s.extend(id('d'), {id('b'), id('c'), id('d')});
                      },
                      "d", 'd', 'a', ""},
        SelectionCase{"extendWithFocusButNoAnchor",
                      [](auto &s) {
                          // With no anchor the range starts at the focus, b, and the anchor
                          // remains unset.
                          s.focused = id('b');
                          s.extend(id('d'), kVisible);
                      },
                      "bcd", 'd', '-', ""},
        SelectionCase{"extendWithNothingUsesTheRangeBase",
                      [](auto &s) {
                          // With neither anchor nor focus, only the target b is added to the base
                          // f.
                          s.rangeBase = set("f");
                          s.extend(id('b'), kVisible);
                      },
                      "bf", 'b', '-', "f"},
        SelectionCase{"moveFocusWithNothingFocusedGoesToTheSecond",
                      [](auto &s) { s.moveFocus(1, kVisible); }, "b", 'b', 'b', ""},
        SelectionCase{"moveFocusUpWithNothingFocusedStaysFirst",
                      [](auto &s) { s.moveFocus(-1, kVisible); }, "a", 'a', 'a', ""},
        SelectionCase{"moveFocusPastTheEndStopsAtTheLast",
                      [](auto &s) {
                          s.selectOnly(id('f'));
                          s.moveFocus(1, kVisible);
                      },
                      "f", 'f', 'f', ""},
        SelectionCase{"moveFocusByARowFromTheLastRow",
                      [](auto &s) {
                          s.selectOnly(id('e'));
                          // From e, index 4, four steps would reach 8; the move stops at f, index
                          // 5.
                          s.moveFocus(4, kVisible);
                      },
                      "f", 'f', 'f', ""},
        SelectionCase{"extendFocusGrowsFromTheAnchor",
                      [](auto &s) {
                          s.selectOnly(id('b'));
                          // Index 1 plus 2 is 3, so the focus lands on d and the range covers b to
                          // d.
                          s.extendFocus(2, kVisible);
                      },
                      "bcd", 'd', 'b', ""},
        SelectionCase{"rebaseMovesFocusToTheFirstSelected",
                      [](auto &s) {
                          s.focused = id('a');
                          s.ids = set("ce");
                          // The focus a is not selected, so focus and anchor go to c, the first
                          // selected record in visible order, and the base becomes the whole
                          // selection.
                          s.rebase(kVisible);
                      },
                      "ce", 'c', 'c', "ce"},
        SelectionCase{"rebaseWithNothingVisibleSelectedKeepsFocus",
                      [](auto &s) {
                          s.selectOnly(id('b'));
                          // An identifier outside the visible list gives rebase() nowhere to move
                          // the focus.
                          s.ids = {QUuid::createUuid()};
                          s.focused = id('b');
                          s.rebase(kVisible);
                          // The random identifier has no letter to expect it by, so the sets are
                          // emptied and only focus and anchor are really compared.
                          s.ids.clear();
                          s.rangeBase.clear();
                      },
                      "", 'b', 'b', ""},
        SelectionCase{"pruneDropsHiddenIdentifiers",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          s.toggle(id('c'));
                          // Drops a from the range base as well as from the selection.
                          s.prune({id('c'), id('d')});
                      },
                      "c", 'c', 'c', "c"},
        SelectionCase{"pruneToNothing",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          s.prune({});
                      },
                      "", '-', '-', ""},
        SelectionCase{"pruneHidingTheFocus",
                      [](auto &s) {
                          s.selectOnly(id('a'));
                          // The focus moves to d, the first record still visible, without
                          // selecting it.
                          s.prune({id('d'), id('e')});
                      },
                      "", 'd', 'd', ""},
        SelectionCase{"ensureFocusPicksTheFirst", [](auto &s) { s.ensureFocus(kVisible); }, "", 'a', 'a', ""},
        SelectionCase{"clearKeepsFocus",
                      [](auto &s) {
                          s.selectAll(kVisible);
                          // Empties the range base along with the selection, but leaves focus and
                          // anchor on a.
                          s.clear();
                      },
                      "", 'a', 'a', ""},
        SelectionCase{"selectAll", [](auto &s) { s.selectAll(kVisible); }, "abcdef", 'a', 'a', "abcdef"}),
    [](const ::testing::TestParamInfo<SelectionCase> &info) { return std::string(info.param.name); });

TEST(QuarantineSelectionTest, EveryOperationOnAnEmptyListLeavesTheSelectionAlone)
{
    QuarantineSelection sel;
    sel.moveFocus(1, {});
    sel.extendFocus(1, {});
    sel.ensureFocus({});
    EXPECT_EQ(sel, QuarantineSelection{});
    EXPECT_EQ(sel.neighbourIndex(1, {}), std::nullopt);
}

TEST(QuarantineSelectionTest, EnsureFocusLeavesAFocusOnAHiddenRecordAlone)
{
    QuarantineSelection sel;
    // Unlike prune(), ensureFocus() fills in a missing focus but does not replace one that is off
    // the list.
    const QUuid hidden = QUuid::createUuid();
    sel.focused = hidden;
    sel.ensureFocus(kVisible);
    EXPECT_EQ(sel.focused, hidden);
}

TEST(QuarantineSelectionTest, NeighbourIndexNeitherWrapsNorClamps)
{
    QuarantineSelection sel;
    // With nothing focused the count starts from index 0, so one step gives 1.
    EXPECT_EQ(sel.neighbourIndex(1, kVisible), 1);
    sel.selectOnly(id('f'));
    EXPECT_EQ(sel.neighbourIndex(1, kVisible), std::nullopt);
    // From f, index 5, minus 5 gives 0, while minus 6 gives -1 and so no index; moveFocus() would
    // stop at the end of the list instead.
    EXPECT_EQ(sel.neighbourIndex(-5, kVisible), 0);
    EXPECT_EQ(sel.neighbourIndex(-6, kVisible), std::nullopt);
}

} // namespace
} // namespace vellomar::quarantine

/*
 * Checks the frequency point tree without a window: how Build lays it out, how toggling spreads
 * through it, and how a reader's list is read in and a selection written out. PreCheck checks the
 * points of a FreqPointList, CheckedPoints lists the checked ones in ascending order, and Store
 * writes them back to a list. Two tests use small hand-built CheckTrees, to cover a root with a
 * box, which the frequency tree lacks. The last one checks that UsableCount keeps any reported
 * count within the array.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FreqPoints.h"

namespace {
using namespace FrequencyTree;

TEST(FrequencyTreeTest, HoldsRootGroupsAndPointsWithTheirLabels)
{
    const CheckTree tree = Build();
    // One root, 31 groups and 31 * 4 = 124 points make 156 items.
    ASSERT_EQ(tree.size(), 156);
    EXPECT_EQ(tree.label(kRoot), "Frequency Point");
    EXPECT_EQ(tree.state(kRoot), NoCheckBox);
    EXPECT_EQ(tree.children(kRoot).size(), 31u);
    EXPECT_EQ(tree.label(group(0)), "900");
    EXPECT_EQ(tree.label(group(30)), "930");
    // The label is 900 + index / 4 in steps of 0.25: index 42 gives 910.50 and lies in group 42 /
    // 4 = 10; the last index, 123, gives 930.75 in group 30.
    const std::vector<std::pair<int, QString>> points{
        {0, "900.00"}, {1, "900.25"}, {2, "900.50"}, {42, "910.50"}, {123, "930.75"}};
    for (const auto &[index, label] : points) {
        EXPECT_EQ(tree.label(point(index)), label);
        EXPECT_EQ(tree.data(point(index)), index);
        EXPECT_EQ(tree.parent(point(index)), group(index / 4));
        EXPECT_EQ(tree.state(point(index)), Unchecked);
    }
    for (int g = 0; g < 31; ++g)
        EXPECT_EQ(tree.children(group(g)),
                  (std::vector<int>{point(4 * g), point(4 * g + 1), point(4 * g + 2), point(4 * g + 3)}));
}

// Toggles applied in order (item numbers), then the expected states and checked points.
struct ToggleCase {
    // Becomes part of the gtest name, so it may hold only letters, digits and underscores and must
    // be unique in the suite.
    std::string name;
    std::vector<int> toggles;
    std::vector<std::pair<int, CheckState>> states;
    std::vector<int> checkedPoints;
};

class ToggleTest : public testing::TestWithParam<ToggleCase> {};

// Checks the named items' states and also the full list of checked points, so a toggle that
// spreads too far fails as well.
TEST_P(ToggleTest, PropagatesDownAndUp)
{
    CheckTree tree = Build();
    for (int item : GetParam().toggles)
        tree.ToggleCheck(item);
    for (const auto &[item, state] : GetParam().states)
        EXPECT_EQ(tree.state(item), state) << tree.label(item).toStdString();
    EXPECT_EQ(tree.state(kRoot), NoCheckBox);
    EXPECT_EQ(CheckedPoints(tree), GetParam().checkedPoints);
}

// A group's state follows from its points: none checked gives Unchecked, all four Checked,
// anything between PartlyChecked. Toggling a partly checked group checks all its points; only a
// toggle of a fully checked group clears them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleTest,
    testing::Values(
        ToggleCase{"Nothing", {}, {{group(0), Unchecked}}, {}},
        ToggleCase{
            "OnePoint", {point(1)}, {{group(0), PartlyChecked}, {point(1), Checked}, {group(1), Unchecked}}, {1}},
        ToggleCase{"Group",
                   {group(30)},
                   {{group(30), Checked}, {point(120), Checked}, {point(123), Checked}},
                   {120, 121, 122, 123}},
        ToggleCase{"ThreeOfFour", {point(20), point(21), point(22)}, {{group(5), PartlyChecked}}, {20, 21, 22}},
        ToggleCase{
            "AllFourOneByOne", {point(20), point(21), point(22), point(23)}, {{group(5), Checked}}, {20, 21, 22, 23}},
        ToggleCase{"AllFourThenOneOff",
                   {point(20), point(21), point(22), point(23), point(21)},
                   {{group(5), PartlyChecked}, {point(21), Unchecked}},
                   {20, 22, 23}},
        ToggleCase{"PartlyCheckedGroupClicked",
                   {point(21), group(5)},
                   {{group(5), Checked}, {point(20), Checked}},
                   {20, 21, 22, 23}},
        ToggleCase{"CheckedGroupClickedOff", {group(5), group(5)}, {{group(5), Unchecked}, {point(22), Unchecked}}, {}},
        ToggleCase{"LastPointOffClearsGroup", {point(0), point(0)}, {{group(0), Unchecked}}, {}},
        ToggleCase{"RootIgnoresEverything",
                   {group(0), group(1)},
                   {{group(0), Checked}, {group(1), Checked}, {group(2), Unchecked}},
                   {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const auto &info) { return info.param.name; });

// Count and entries are independent, so a case can claim more or fewer points than it supplies. At
// most as many entries as the list's array holds may be given.
FreqPointList listOf(int count, std::vector<int> entries)
{
    FreqPointList list;
    list.count = count;
    for (size_t i = 0; i < entries.size(); ++i)
        list.entries[i] = entries[i];
    return list;
}

struct PreCheckCase {
    std::string name;
    FreqPointList reader;
    std::vector<int> checkedPoints;
};

class PreCheckTest : public testing::TestWithParam<PreCheckCase> {};

TEST_P(PreCheckTest, ChecksTheReportedPoints)
{
    CheckTree tree = Build();
    PreCheck(tree, GetParam().reader);
    EXPECT_EQ(CheckedPoints(tree), GetParam().checkedPoints);
}

std::vector<int> allPoints()
{
    std::vector<int> all;
    for (int i = 0; i < 124; ++i)
        all.push_back(i);
    return all;
}

// With count 0 the entry 2 is not taken as a point, so nothing is checked. The repeated 7 shows
// that points are set and not toggled, or the second 7 would uncheck the first. A count of 200 is
// cut to 124, and a negative one reads nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreCheckTest,
    testing::Values(PreCheckCase{"RegionCount0", listOf(0, {2}), {}},
                    PreCheckCase{"OutOfRangeSkipped", listOf(3, {0, 200, 5}), {0, 5}},
                    PreCheckCase{"NegativeSkipped", listOf(2, {-1, 3}), {3}},
                    PreCheckCase{"RepeatedIndexStaysChecked", listOf(2, {7, 7}), {7}},
                    PreCheckCase{"FivePointsUnordered", listOf(5, {50, 10, 11, 12, 13}), {10, 11, 12, 13, 50}},
                    PreCheckCase{"Count200CutTo124", listOf(200, allPoints()), allPoints()},
                    PreCheckCase{"NegativeCount", listOf(-3, {1, 2, 3}), {}}),
    [](const auto &info) { return info.param.name; });

TEST(FrequencyTreeTest, PreCheckSummarisesGroups)
{
    CheckTree tree = Build();
    // The second call below adds to this one and clears nothing: with 10 and 11 still checked, 8
    // and 9 complete group 2.
    PreCheck(tree, listOf(5, {10, 11, 12, 13, 50}));
    EXPECT_EQ(tree.state(group(2)), PartlyChecked); // points 8..11: two of four
    EXPECT_EQ(tree.state(group(3)), PartlyChecked); // 12, 13 of 12..15
    // Group 12 holds points 48 to 51, of which only 50 is checked.
    EXPECT_EQ(tree.state(group(12)), PartlyChecked);
    PreCheck(tree, listOf(2, {8, 9}));
    EXPECT_EQ(tree.state(group(2)), Checked);
}

// Toggled as 90, 1 but stored as 1, 90. Slots behind the new count keep their old values, so a
// reader of the list must go by the count.
TEST(FrequencyTreeTest, StoreWritesAscendingIndicesAndKeepsLaterEntries)
{
    CheckTree tree = Build();
    tree.ToggleCheck(point(90));
    tree.ToggleCheck(point(1));
    FreqPointList selection = listOf(4, {9, 9, 9, 9});
    Store(tree, selection);
    EXPECT_EQ(selection.count, 2);
    EXPECT_EQ(selection.entries[0], 1);
    EXPECT_EQ(selection.entries[1], 90);
    EXPECT_EQ(selection.entries[2], 9); // only the count tells what is valid

    Store(Build(), selection);
    EXPECT_EQ(selection.count, 0);
}

// Toggling all 31 groups checks 124 points, the largest selection there is; the last one lands in
// the last slot, 123.
TEST(FrequencyTreeTest, StoreOfEveryPointFillsTheWholeList)
{
    CheckTree tree = Build();
    for (int g = 0; g < 31; ++g)
        tree.ToggleCheck(group(g));
    FreqPointList selection;
    Store(tree, selection);
    EXPECT_EQ(selection.count, 124);
    EXPECT_EQ(selection.entries[123], 123);
}

// An item without a box takes no part in its parent's state: with a checked, the root becomes
// Checked although b is not.
TEST(CheckTreeTest, StateZeroNeitherPropagatesNorSummarises)
{
    CheckTree tree;
    const int root = tree.Add(CheckTree::kNoParent, "root", Unchecked);
    const int a = tree.Add(root, "a", Unchecked);
    const int b = tree.Add(root, "b", Unchecked);
    const int leaf = tree.Add(a, "leaf", Unchecked);
    tree.SetCheckState(b, NoCheckBox, true);
    tree.ToggleCheck(a); // b without a box agrees with anything
    EXPECT_EQ(tree.state(leaf), Checked);
    EXPECT_EQ(tree.state(root), Checked);
    EXPECT_EQ(tree.state(b), NoCheckBox);
    // The parent is still worked out anew: the root turns to Unchecked, only the way down is left
    // out.
    tree.SetCheckState(a, Unchecked, false); // no push down: leaf stays checked
    EXPECT_EQ(tree.state(leaf), Checked);
    EXPECT_EQ(tree.state(root), Unchecked);
}

// The unchecked sibling makes middle partly checked, and that in turn makes the root partly
// checked.
TEST(CheckTreeTest, DisagreementMarksEveryAncestorPartlyChecked)
{
    CheckTree tree;
    const int root = tree.Add(CheckTree::kNoParent, "root", Unchecked);
    const int middle = tree.Add(root, "middle", Unchecked);
    tree.Add(root, "other", Unchecked);
    const int leaf = tree.Add(middle, "leaf", Unchecked);
    tree.Add(middle, "sibling", Unchecked);
    int changes = 0;
    tree.setChangeListener([&] { ++changes; });
    tree.ToggleCheck(leaf);
    EXPECT_EQ(tree.state(middle), PartlyChecked);
    EXPECT_EQ(tree.state(root), PartlyChecked);
    // Three items change, leaf, middle and root, but the listener is told once per toggle.
    EXPECT_EQ(changes, 1);
}

// Clamps the count to 0..124: 125 and INT32_MAX both give 124, and -1 gives 0.
TEST(FreqPointListTest, UsableCountStaysInsideTheArray)
{
    EXPECT_EQ(UsableCount(listOf(-1, {})), 0);
    EXPECT_EQ(UsableCount(listOf(0, {})), 0);
    EXPECT_EQ(UsableCount(listOf(124, {})), 124);
    EXPECT_EQ(UsableCount(listOf(125, {})), 124);
    EXPECT_EQ(UsableCount(listOf(INT32_MAX, {})), 124);
}
} // namespace

/*
 * Maintains a three-state check tree and maps it to and from lists of frequency point indices. A
 * state set on an item goes down to its descendants first, then up through its ancestors, and the
 * listener runs last. Items refer to each other by number, so the frequency tree relies on the
 * order in which Build adds them.
 */
#include "core/FreqPoints.h"

#include <algorithm>

QString FreqGroupLabel(int group) { return QString::number(900 + group); }

// Index 5 gives 901 and 1 * 25, so "901.25"; the zero padding makes index 4 "901.00".
QString FreqPointLabel(int index)
{
    // Quarter-megahertz steps: the two decimals are exact.
    return QStringLiteral("%1.%2").arg(900 + index / 4).arg(index % 4 * 25, 2, 10, QLatin1Char('0'));
}

int CheckTree::Add(int parent, const QString &label, CheckState state, int data)
{
    const int item = size();
    items_.push_back({parent, label, data, state, {}});
    // The parent is looked up again by number, since the push may have moved the items.
    if (parent != kNoParent)
        items_[parent].children.push_back(item);
    return item;
}

void CheckTree::SetCheckState(int item, CheckState state, bool propagate)
{
    items_[item].state = state;
    if (state != NoCheckBox) {
        if (propagate)
            pushDown(item, state);
        updateAncestors(item, state);
    }
    if (changed_)
        changed_();
}

void CheckTree::ToggleCheck(int item) { SetCheckState(item, state(item) == Checked ? Unchecked : Checked, true); }

void CheckTree::pushDown(int item, CheckState state)
{
    for (int child : items_[item].children) {
        if (hasCheckBox(child))
            items_[child].state = state;
        // Goes on below a child without a check box too, so that boxes further down still take the
        // state.
        pushDown(child, state);
    }
}

void CheckTree::updateAncestors(int item, CheckState state)
{
    // Each parent must have its new state before the next turn, which compares it with its own
    // siblings.
    for (int parentItem = parent(item); parentItem != kNoParent; item = parentItem, parentItem = parent(item)) {
        const bool siblingsAgree = std::ranges::all_of(
            children(parentItem), [&](int sibling) { return !hasCheckBox(sibling) || this->state(sibling) == state; });
        if (!siblingsAgree) {
            // One disagreement settles the rest of the way up: each ancestor with a box now has
            // mixed items below it.
            for (int ancestor = parentItem; ancestor != kNoParent; ancestor = parent(ancestor))
                if (hasCheckBox(ancestor))
                    items_[ancestor].state = PartlyChecked;
            return;
        }
        if (hasCheckBox(parentItem))
            items_[parentItem].state = state;
    }
}

namespace FrequencyTree {
CheckTree Build()
{
    CheckTree tree;
    tree.Add(CheckTree::kNoParent, QStringLiteral("Frequency Point"), NoCheckBox);
    for (int g = 0; g < kFreqGroupCount; ++g)
        tree.Add(kRoot, FreqGroupLabel(g), Unchecked);
    // Points come after all 31 groups because point(index) counts on it: index 5 becomes item 37,
    // under group 1.
    for (int i = 0; i < kFreqPointCount; ++i)
        tree.Add(group(i / kPointsPerGroup), FreqPointLabel(i), Unchecked, i);
    return tree;
}

void PreCheck(CheckTree &tree, const FreqPointList &reader)
{
    // Count 0 checks nothing, so a region code in entry 0 is not taken for a point.
    for (int n = 0; n < UsableCount(reader); ++n) {
        const std::int32_t index = reader.entries[n];
        if (index >= 0 && index < kFreqPointCount)
            tree.SetCheckState(point(index), Checked, true); // a repeated index keeps its point checked
    }
}

std::vector<int> CheckedPoints(const CheckTree &tree)
{
    std::vector<int> checked;
    for (int i = 0; i < kFreqPointCount; ++i)
        if (tree.IsChecked(point(i)))
            checked.push_back(i);
    return checked;
}

void Store(const CheckTree &tree, FreqPointList &selection)
{
    selection.count = 0;
    for (int index : CheckedPoints(tree))
        selection.entries[selection.count++] = index;
}
} // namespace FrequencyTree

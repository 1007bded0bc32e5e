#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/FreqPointList.h"

QString FreqGroupLabel(int group); // "900" .. "930"
QString FreqPointLabel(int index); // "900.00" .. "930.75"

// Check state of a tree item, kept as its state image number.
enum CheckState : int { NoCheckBox = 0, Unchecked = 1, PartlyChecked = 2, Checked = 3 };

// A tree of items with three-state check boxes: a state set on an item is
// pushed down to its descendants and summarised up in its ancestors (all
// children alike: their state; otherwise partly checked). Items without a
// check box take no part. Items are numbered in insertion order from 0.
class CheckTree {
public:
    static constexpr int kNoParent = -1;

    // Appends an item after the last child of parent; returns its number.
    int Add(int parent, const QString &label, CheckState state, int data = -1);

    int size() const { return static_cast<int>(items_.size()); }
    int parent(int item) const { return items_[item].parent; }
    const std::vector<int> &children(int item) const { return items_[item].children; }
    const QString &label(int item) const { return items_[item].label; }
    int data(int item) const { return items_[item].data; }
    CheckState state(int item) const { return items_[item].state; }
    bool hasCheckBox(int item) const { return state(item) != NoCheckBox; }

    void SetCheckState(int item, CheckState state, bool propagate);
    void ToggleCheck(int item); // checked becomes unchecked; unchecked or partly checked becomes checked
    bool IsChecked(int item) const { return state(item) == PartlyChecked || state(item) == Checked; }

    // Called after every change of states, so that a view can repaint.
    void setChangeListener(std::function<void()> listener) { changed_ = std::move(listener); }

private:
    struct Item {
        int parent;
        QString label;
        int data;
        CheckState state;
        std::vector<int> children;
    };
    void pushDown(int item, CheckState state);
    void updateAncestors(int item, CheckState state);

    std::vector<Item> items_;
    std::function<void()> changed_;
};

// The frequency tree: item 0 is the root "Frequency Point" without a check
// box, items 1..31 the groups, then the 124 points in index order, each
// carrying its index as data; all start unchecked.
namespace FrequencyTree {
inline constexpr int kRoot = 0;
inline constexpr int group(int g) { return 1 + g; }
inline constexpr int point(int index) { return 1 + kFreqGroupCount + index; }

CheckTree Build();
// Checks each point the reader reported; indices outside 0..123 are skipped.
void PreCheck(CheckTree &tree, const FreqPointList &reader);
// The checked point indices, ascending.
std::vector<int> CheckedPoints(const CheckTree &tree);
// Stores the checked points with their count; entries past the count keep their values.
void Store(const CheckTree &tree, FreqPointList &selection);
} // namespace FrequencyTree

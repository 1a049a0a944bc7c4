/*
 * Turns a shape's postfix program into the program the walk runs. A stack pass links the entries
 * into a tree of nodes held by index, and a recursive pass writes that tree out again, children
 * before their operator. The flags stored beside each operator let ApplyPlanStep restore the
 * shape's operand order.
 */
#include "walk/ShapePlan.h"

#include <algorithm>

TShapePlan PlanOf(const TExprShape& shape) {
    TShapePlan plan;
    // 1. The tree, from the postfix program: node entries and operand counts.
    // Fixed room: a program holds at most kMaxProgram entries.
    struct TNode {
        int32_t Entry, Left, Right, Size;
    };
    std::array<TNode, kMaxProgram> nodes;
    std::array<int32_t, kMaxProgram> open;
    int32_t count = 0, top = 0;
    for (int32_t i = 1; shape.Postfix[i] != 0 && count < kMaxProgram; ++i) {
        const int32_t e = shape.Postfix[i];
        plan.K = std::max(plan.K, e);
        if (e > 0) {
            nodes[count] = {e, -1, -1, 1};
        } else {
            // The right operand was pushed last, so it comes off first.
            const int32_t right = open[--top];
            const int32_t left = open[--top];
            nodes[count] = {e, left, right, nodes[left].Size + nodes[right].Size};
        }
        open[top++] = count++;
    }
    // 2. The walk's order: the larger operand first.
    auto emit = [&](auto& self, int32_t n) -> void {
        const TNode& node = nodes[n];
        if (node.Entry > 0) {
            plan.Entry[++plan.Length] = node.Entry;
            return;
        }
        // Equal sizes keep the shape's order. For 1 2 3 -1 -2 the last operator has sizes 1 and 2,
        // so the walk gets 2 3 -1 1 -2 with Swapped[5] set.
        const bool swapped = nodes[node.Right].Size > nodes[node.Left].Size;
        self(self, swapped ? node.Right : node.Left);
        self(self, swapped ? node.Left : node.Right);
        plan.Entry[++plan.Length] = node.Entry;
        plan.Swapped[plan.Length] = swapped;
        plan.PairCheck[plan.Length] = nodes[node.Left].Size == 1 && nodes[node.Right].Size == 1;
    };
    emit(emit, open[top - 1]);
    plan.Checks = PairSlotsOf(shape);
    return plan;
}

// A pair check holds the position of the pair's first entry; its operator stands two further on,
// negated.
TPairSlots PairSlotsOf(const TExprShape& shape) {
    TPairSlots slots;
    for (int32_t c = 1; shape.PairChecks[c] != 0 && slots.Pairs < kMaxPairChecks; ++c)
        slots.Slot[static_cast<size_t>(slots.Pairs++)] = -shape.Postfix[shape.PairChecks[c] + 2];
    return slots;
}

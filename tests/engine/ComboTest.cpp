#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Combo.h"

namespace {

std::vector<int32_t> Selection(const TComboSet& c) {
    return std::vector<int32_t>(c.Selected.begin() + 1, c.Selected.begin() + 1 + c.SelSize);
}

std::vector<std::vector<int32_t>> Enumerate(TComboSet& c) {
    std::vector<std::vector<int32_t>> out;
    while (c.GetNext()) out.push_back(Selection(c));
    return out;
}

struct SetupCase {
    uint16_t r, n;
    uint8_t mode;
    uint16_t itemCount, selSize;
    int64_t count;
};

TEST(ComboSetup, ClampsSizesAndCountsEveryMode) {
    const SetupCase cases[] = {
        {0, 0, 1, 1, 1, 1},          {5, 3, 1, 3, 3, 6},
        {5, 3, 6, 3, 5, 243},        {5, 3, 9, 3, 5, 21},
        {3, 150, 0, 150, 3, 551300}, {3, 150, 1, 100, 3, 970200},
        {3, 150, 2, 150, 3, 551300}, {3, 150, 3, 100, 3, 970200},
        {3, 150, 4, 150, 3, 551300}, {3, 150, 5, 150, 3, 551300},
        {3, 150, 6, 100, 3, 1000000}, {3, 150, 10, 100, 3, 171700},
        {3, 5, 12, 5, 3, 0},         {3, 5, 255, 5, 3, 0},
        {7, 4, 0, 4, 4, 1},          {10, 9, 8, 9, 10, 3486784401LL},
        {9, 9, 1, 9, 9, 362880},     {20, 100, 1, 100, 20, INT64_MAX},  // 20! C(100,20) saturates
        {200, 100, 6, 100, 200, 1},  // beyond e^63: the count of 1
        {30, 60, 0, 60, 30, 118264581564861424LL},
    };
    for (const SetupCase& c : cases) {
        TComboSet set;
        set.Setup(c.r, c.n, c.mode);
        SCOPED_TRACE(testing::Message() << "r=" << c.r << " N=" << c.n << " mode=" << int(c.mode));
        EXPECT_EQ(set.ItemCount, c.itemCount);
        EXPECT_EQ(set.SelSize, c.selSize);
        EXPECT_EQ(set.Mode, c.mode);
        EXPECT_EQ(set.GetCount(), c.count);
    }
}

TEST(ComboSetup, StartingStateOfEachMode) {
    struct Case {
        uint8_t mode;
        std::vector<int32_t> selected;  // positions 1..3, r = 3, N = 5
        std::vector<int32_t> flagged;   // items with Used = 1
    };
    const Case cases[] = {
        {0, {1, 2, 2}, {}},        {1, {0, 5, 4}, {0, 4, 5}}, {2, {3, 4, 6}, {}},
        {3, {5, 4, 6}, {4, 5}},    {4, {0, 1, 2}, {}},        {5, {1, 2, 6}, {}},
        {6, {1, 1, 0}, {}},        {7, {1, 1, 0}, {}},        {8, {5, 5, 6}, {}},
        {9, {1, 1, 0}, {}},        {10, {1, 1, 0}, {}},       {11, {5, 5, 6}, {}},
        {12, {1, 2, 2}, {}},
    };
    for (const Case& c : cases) {
        TComboSet set;
        set.Used.fill(7);  // Setup must clear what an earlier enumeration left
        set.Selected.fill(7);
        set.Setup(3, 5, c.mode);
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        EXPECT_EQ(Selection(set), c.selected);
        std::vector<int32_t> flagged;
        for (int32_t i = 0; i < 102; ++i)
            if (set.Used[i] == 1) flagged.push_back(i);
        EXPECT_EQ(flagged, c.flagged);
        EXPECT_EQ(set.Selected[0], 0);
        EXPECT_EQ(set.Selected[4], 0);
    }
}

TEST(ComboSetup, UncutSizeDoesNotWritePastTheArrays) {
    TComboSet set;
    set.Setup(500, 3, 6);
    EXPECT_EQ(set.SelSize, 500);
    EXPECT_EQ(set.Selected[101], 1);
}

TEST(ComboGetNext, TwoOfThreeInLexicographicOrder) {
    TComboSet set;
    set.Setup(2, 3, 1);
    EXPECT_EQ(set.GetCount(), 6);
    const std::vector<std::vector<int32_t>> expected = {{1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 1}, {3, 2}};
    EXPECT_EQ(Enumerate(set), expected);
    EXPECT_FALSE(set.GetNext());
}

TEST(ComboGetNext, SmallestAndClampedSizes) {
    TComboSet set;
    set.Setup(0, 0, 1);
    EXPECT_EQ(Enumerate(set), (std::vector<std::vector<int32_t>>{{1}}));

    set.Setup(1, 9, 1);
    EXPECT_EQ(Enumerate(set),
              (std::vector<std::vector<int32_t>>{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}));

    set.Setup(5, 3, 1);
    EXPECT_EQ(Enumerate(set), (std::vector<std::vector<int32_t>>{
                                  {1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}));
}

TEST(ComboGetNext, EveryPermutationOnceInOrderForAllSmallSizes) {
    TComboSet set;
    for (uint16_t n = 1; n <= 9; ++n) {
        for (uint16_t r = 1; r <= n; ++r) {
            set.Setup(r, n, 1);
            const auto all = Enumerate(set);
            SCOPED_TRACE(testing::Message() << "r=" << r << " N=" << n);
            ASSERT_EQ(static_cast<int64_t>(all.size()), set.GetCount());
            EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
            EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
            std::vector<int32_t> first(r), last(r);
            for (int i = 0; i < r; ++i) {
                first[i] = i + 1;
                last[i] = n - i;
            }
            EXPECT_EQ(all.front(), first);
            EXPECT_EQ(all.back(), last);
        }
    }
}

TEST(ComboGetNext, UsedFlagsTrackTheSelection) {
    TComboSet set;
    set.Setup(3, 5, 1);
    while (set.GetNext()) {
        std::set<int32_t> chosen(set.Selected.begin() + 1, set.Selected.begin() + 4);
        ASSERT_EQ(chosen.size(), 3u);
        for (int32_t i = 0; i <= 5; ++i) ASSERT_EQ(set.Used[i] == 1, chosen.count(i) == 1) << i;
    }
    // Exhausted: position 1 keeps its item and flag, the others lose their flags.
    EXPECT_EQ(set.Selected[1], 5);
    EXPECT_EQ(set.Used[5], 1);
    EXPECT_EQ(set.Used[4], 0);
    EXPECT_EQ(set.Used[3], 0);
}

TEST(ComboGetNext, FourOfFour) {
    TComboSet set;
    set.Setup(4, 4, 1);
    const auto all = Enumerate(set);
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(all.back(), (std::vector<int32_t>{4, 3, 2, 1}));
}

}  // namespace

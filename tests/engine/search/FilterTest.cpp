#include <gtest/gtest.h>

#include "search/Filter.h"

#include <random>

#include "search/LineText.h"
#include "search/Tables.h"

namespace {

TEST(SignatureOf, OperatorBesideEachInput) {
    const std::pair<const char*, const char*> cases[] = {
        {"(3+1)*2", "+*+      "},
        {"2*(3+1)", "+*+      "},
        {"(1+3)*2", "+*+      "},
        {"1+(2*3)", "+**      "},
        {"5", "         "},
        {"(1+2)-(3/4)", "++//     "},
        {"(1+2)*(3/4)", "++//     "},
        {"9-1", "-       -"},
        {"(3+1)*0", "+ +      "},  // "0" is no input position
    };
    for (auto [text, sig] : cases) EXPECT_EQ(SignatureOf(text), sig) << text;
}

TEST(IsNewSignature, FirstOfEachSignatureOnly) {
    TSignatureList list;
    EXPECT_TRUE(IsNewSignature("(3+1)*2", list));
    EXPECT_FALSE(IsNewSignature("2*(3+1)", list));
    EXPECT_FALSE(IsNewSignature("(1+3)*2", list));
    // Same values shown, but other positions: a different signature.
    EXPECT_TRUE(IsNewSignature("(3+2)*1", list));
    EXPECT_TRUE(IsNewSignature("4", list));
    EXPECT_FALSE(IsNewSignature("7", list));
    EXPECT_EQ(list.size(), 3u);
    list.clear();
    EXPECT_TRUE(IsNewSignature("2*(3+1)", list));
}

TEST(PackSignature, EverySignatureItsOwnKey) {
    // All 5^9 signatures (a space or one of the four operators at each of the
    // nine positions): no two may share a key, or the filter would hide a
    // solution it must show.
    std::vector<bool> seen(size_t{1} << 27, false);
    const char symbols[] = {' ', '+', '-', '*', '/'};
    std::string sig(9, ' ');
    int32_t count = 1;
    for (int d = 0; d < 9; ++d) count *= 5;
    for (int32_t code = 0; code < count; ++code) {
        for (int32_t d = 0, c = code; d < 9; ++d, c /= 5) sig[static_cast<size_t>(d)] = symbols[c % 5];
        const uint32_t key = PackSignature(sig);
        ASSERT_LT(key, seen.size()) << sig;
        ASSERT_FALSE(seen[key]) << "'" << sig << "' shares its key";
        seen[key] = true;
    }
}

TEST(CandidateSignature, SameAsTheSignatureOfTheWorkText) {
    // Every shape of every size, under random operator rows, arrangements and
    // operator sets: read off the pattern, the signature must be the one the
    // filled-in text gives.
    std::mt19937 rng(18);
    const std::string opSets[] = {"+-*/", "+", "-*", "*/", "+-/"};
    for (int32_t k = 1; k <= 9; ++k) {
        TShapeList shapes;
        MakeShapes(k, shapes);
        for (const TExprShape& shape : shapes)
            for (int trial = 0; trial < 4; ++trial) {
                const std::string& ops = opSets[rng() % std::size(opSets)];
                const int32_t n = k + static_cast<int32_t>(rng() % (10 - k));
                int64_t rows = 1;
                for (int32_t i = 0; i < k; ++i) rows *= n - i;
                const std::string positions = ArrangementDigits(1 + static_cast<int64_t>(rng() % rows), k, n);
                TRow opRow{};
                for (int32_t g = 1; g < k; ++g) opRow[g] = 1 + static_cast<int32_t>(rng() % ops.size());
                EXPECT_EQ(CandidateSignature(shape, opRow, positions, ops),
                          SignatureOf(FillPlaces(shape, opRow, positions, ops)))
                    << shape.Pattern << " " << positions << " " << ops;
            }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include "search/Filter.h"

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

}  // namespace

/*
 * Reduces an expression to the operator beside each input position, so that expressions with equal
 * signatures count as duplicates. SignatureOf reads it from finished text, and PackSignature turns
 * it into the small key that IsNewSignature inserts. CandidateSignature gets the characters from a
 * shape's pattern instead, so both routes must prefer the operator before a place to the one after
 * it.
 */
#include "search/Filter.h"

namespace {
bool IsOperator(char c) { return c == '*' || c == '+' || c == '-' || c == '/'; }
}  // namespace

std::string SignatureOf(std::string_view workText) {
    // Signature: the operator beside each position digit.
    const std::string_view t = workText.substr(0, 64);
    const size_t n = t.size();
    std::string sig(9, ' ');
    for (size_t i = 0; i < n; ++i) {
        const char c = t[i];
        if (c < '1' || c > '9') continue;
        const size_t d = static_cast<size_t>(c - '1');
        if (i >= 1 && IsOperator(t[i - 1]))
            sig[d] = t[i - 1];
        else if (i + 1 < n && IsOperator(t[i + 1]))
            sig[d] = t[i + 1];
    }
    return sig;
}

// For 1+2*3 the signature begins "++*" and packs to 1 + (1 << 3) + (3 << 6) = 201; spaces add
// nothing.
uint32_t PackSignature(std::string_view signature) {
    uint32_t key = 0;
    for (size_t d = 0; d < signature.size() && d < 9; ++d) {
        key |= SignatureCode(signature[d]) << (3 * d);
    }
    return key;
}

bool IsNewSignature(std::string_view workText, TSignatureList& Signatures) {
    // Record it; new or not.
    return Signatures.insert(PackSignature(SignatureOf(workText))).second;
}

TRow SignatureSlots(const TExprShape& shape) {
    // As SignatureOf reads the text that FillPlaces writes: "@" becomes slot
    // g's operator, "#" the next position digit, nothing else either.
    const std::string_view p = std::string_view(shape.Pattern).substr(0, 64);
    TRow beside{};
    size_t g = 0, j = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '@') ++g;
        // j advances only on "#", since any other character ends the test early. In "#@#" both
        // places get slot 1: the first sees an operator not yet counted, hence g + 1 below.
        if (p[i] != '#' || ++j >= beside.size()) continue;
        if (i >= 1 && p[i - 1] == '@')
            beside[j] = static_cast<int32_t>(g);
        else if (i + 1 < p.size() && p[i + 1] == '@')
            beside[j] = static_cast<int32_t>(g + 1);
    }
    return beside;
}

std::string CandidateSignature(const TExprShape& shape, const TRow& opRow, std::string_view positions,
                               const std::string& ops) {
    const TRow beside = SignatureSlots(shape);
    std::string sig(9, ' ');
    for (size_t j = 1; j <= positions.size() && j < beside.size(); ++j) {
        const char c = positions[j - 1];
        if (c < '1' || c > '9' || beside[j] == 0) continue;
        // Operator codes in opRow count from 1, the characters of ops from 0.
        sig[static_cast<size_t>(c - '1')] = ops[static_cast<size_t>(opRow[beside[j]] - 1)];
    }
    return sig;
}

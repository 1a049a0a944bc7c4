#pragma once
// Duplicate filter: solutions that put the same operator beside each input
// position count as one.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "search/Shapes.h"
#include "search/Tables.h"

// The signatures seen, each packed (PackSignature): only ever asked whether
// one is new, so a hash set of small keys, not a sorted list of strings.
using TSignatureList = std::unordered_set<uint32_t>;

// Nine characters; character d holds the operator beside input position d, or a space.
std::string SignatureOf(std::string_view workText);

// A signature in 27 bits, three a position: 0 for a space, 1..4 for + - * /.
uint32_t PackSignature(std::string_view signature);

// An operator's three bits in a packed signature, 0 for any other character:
// '*' '+' ',' '-' '.' '/' follow one another, so one look-up, no chain of tests.
inline uint32_t SignatureCode(char c) {
    constexpr uint8_t kCodes[6] = {3, 1, 0, 2, 0, 4};
    const unsigned i = static_cast<unsigned>(static_cast<unsigned char>(c)) - static_cast<unsigned>('*');
    return i < 6 ? kCodes[i] : 0;
}

// True when the work text's signature is new to the list, which then records it.
bool IsNewSignature(std::string_view workText, TSignatureList& Signatures);

// SignatureOf the candidate's work text, read off the shape's pattern without
// writing the text: the operator of the slot before or after each operand
// place. positions: the arrangement row's digits.
std::string CandidateSignature(const TExprShape& shape, const TRow& opRow, std::string_view positions,
                               const std::string& ops);

// Per operand place j of the shape (1 on), the operator slot whose operator
// stands beside it in the work text, or 0 for none: the slots that
// CandidateSignature reads.
TRow SignatureSlots(const TExprShape& shape);

// PackSignature of CandidateSignature, from the slots SignatureSlots gives:
// positions[j] the input position at place j, opRow the operator codes.
inline uint32_t PackedSignature(const TRow& beside, const TRow& opRow, const int32_t* positions, int32_t k,
                                const std::string& ops) {
    uint32_t key = 0;
    for (int32_t j = 1; j <= k; ++j) {
        if (beside[j] == 0 || positions[j] < 1 || positions[j] > 9) continue;
        key |= SignatureCode(ops[static_cast<size_t>(opRow[beside[j]] - 1)]) << (3 * (positions[j] - 1));
    }
    return key;
}

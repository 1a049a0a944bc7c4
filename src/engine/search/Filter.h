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

// True when the work text's signature is new to the list, which then records it.
bool IsNewSignature(std::string_view workText, TSignatureList& Signatures);

// SignatureOf the candidate's work text, read off the shape's pattern without
// writing the text: the operator of the slot before or after each operand
// place. positions: the arrangement row's digits.
std::string CandidateSignature(const TExprShape& shape, const TRow& opRow, std::string_view positions,
                               const std::string& ops);

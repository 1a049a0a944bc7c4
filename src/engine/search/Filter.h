#pragma once
// Duplicate filter: solutions that put the same operator beside each input
// position count as one.

#include <set>
#include <string>
#include <string_view>

#include "search/Shapes.h"
#include "search/Tables.h"

using TSignatureList = std::set<std::string>;

// Nine characters; character d holds the operator beside input position d, or a space.
std::string SignatureOf(std::string_view workText);

// True when the work text's signature is new to the list, which then records it.
bool IsNewSignature(std::string_view workText, TSignatureList& Signatures);

// SignatureOf the candidate's work text, read off the shape's pattern without
// writing the text: the operator of the slot before or after each operand
// place. positions: the arrangement row's digits.
std::string CandidateSignature(const TExprShape& shape, const TRow& opRow, std::string_view positions,
                               const std::string& ops);

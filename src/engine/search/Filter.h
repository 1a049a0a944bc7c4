#pragma once
// Duplicate filter: solutions that put the same operator beside each input
// position count as one.

#include <set>
#include <string>
#include <string_view>

using TSignatureList = std::set<std::string>;

// Nine characters; character d holds the operator beside input position d, or a space.
std::string SignatureOf(std::string_view workText);

// True when the work text's signature is new to the list, which then records it.
bool IsNewSignature(std::string_view workText, TSignatureList& Signatures);

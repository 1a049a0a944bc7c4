#pragma once
// Bracket shapes of k operands: display pattern, postfix program, pair checks.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TExprShape {
    // "#" operand place, "@" operator place, "(" ")" groups.
    std::string Pattern;
    // Entries 1..2k-1: operand ordinal j > 0 or minus the operator slot; then 0.
    // Room for as many entries as a pattern of nine operands has characters
    // (31), and the 0: a size's shapes are made for every run.
    std::array<int32_t, 33> Postfix{};
    // Positions p in Postfix with operand, operand, operator at p..p+2; ends with 0.
    std::array<int32_t, 6> PairChecks{};
};

using TShapeList = std::vector<TExprShape>;

// Largest k the records have room for (four pair checks, 31-character pattern).
constexpr int kMaxOperands = 9;

std::string IntToBinStr(int32_t a);
int32_t BinStrToInt(const std::string& s);
bool IsShapeCode(int32_t a, int32_t m);
std::string CloseGroups(const std::string& s);
std::string InsertOpSlots(const std::string& s);

// Postfix program and pair checks of a finished pattern.
void BuildPostfix(TExprShape& shape);

// Replaces Shapes by every shape of k operands in ascending code order.
// k outside 1..9 leaves the list empty.
void MakeShapes(int32_t k, TShapeList& Shapes);

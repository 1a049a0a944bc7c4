/*
 * Builds the text of a candidate and the timing line. FillPlaces puts operators and position
 * digits into a shape's pattern, and PositionsToValues then swaps those digits for values. The
 * timing line is made apart from this, from rounded, grouped and padded numbers.
 */
#include "search/LineText.h"

#include <cmath>

namespace {

// UTF-8 continuation bytes (10xxxxxx) are skipped, so a separator of several bytes still counts as
// one character when PadLeft measures the width.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

std::string PadLeft(const std::string& s, size_t width) {
    const size_t n = CodePoints(s);
    return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string GroupThousands(int64_t v, const std::string& sep) {
    const bool negative = v < 0;
    // Negating as unsigned keeps the lowest int64_t from overflowing.
    std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(v)
                                                 : static_cast<unsigned long long>(v));
    std::string out;
    // The first group has one to three digits: 1234567 gives lead 1, then 234 and 567.
    const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += sep;
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

}  // namespace

std::string FillPlaces(const TExprShape& shape, const TRow& opRow, const std::string& positions,
                       const std::string& ops) {
    std::string work = shape.Pattern;
    // opRow is read from index 1, positions from index 0.
    size_t g = 1, j = 0;
    for (char& c : work) {
        if (c == '@')
            c = ops[opRow[g++] - 1];
        else if (c == '#')
            c = positions[j++];
    }
    return work;
}

std::string PositionsToValues(const std::string& work, const std::vector<int32_t>& values) {
    // From the last character to the first, so inserted text is never read again.
    std::string out = work;
    for (size_t i = out.size(); i-- > 0;) {
        const char c = out[i];
        // The digit itself is the index, so values[0] is not read.
        if (c >= '1' && c <= '9') out.replace(i, 1, std::to_string(values[c - '0']));
    }
    return out;
}

std::string FormatTimeLine(double seconds, int64_t exprCount, const TNumberFormat& fmt) {
    // Built by hand so that the C library's locale cannot change the decimal point.
    const long long tenths = std::llround(seconds * 10.0);
    // Rounding before the split lets a carry reach the seconds: 9.96 becomes 100 tenths, written
    // as 10 and 0.
    const std::string secs = std::to_string(tenths / 10) + fmt.DecimalSep + std::to_string(tenths % 10);
    return PadLeft(secs, 6) + " seconds,  " + PadLeft(GroupThousands(exprCount, fmt.ThousandsSep), 9) +
           " expressions";
}

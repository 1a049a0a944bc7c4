#include "ArgQuote.h"

#include <cstdio>

namespace {

constexpr size_t kMaxShown = 40;

std::string Hex(const char* format, unsigned value) {
    char buf[12];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one.
size_t Utf8Length(const std::string& s, size_t i, unsigned& code) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        code = c & 0x07u;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && code < 0x800) || (len == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

// Characters a terminal does not show as themselves: the format characters
// (Unicode category Cf, among them the byte order mark, the zero-width ones and
// every bidi control, which would reorder the rest of the line) and the line and
// paragraph separators. Ranges as of Unicode 15.
struct TRange {
    unsigned From, To;
};
constexpr TRange kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool Invisible(unsigned code) {
    for (const TRange& r : kInvisible)
        if (code >= r.From && code <= r.To) return true;
    return false;
}

}  // namespace

std::string QuoteArg(const std::string& arg) {
    std::string out = "'";
    size_t shown = 0;
    size_t i = 0;
    while (i < arg.size() && shown < kMaxShown) {
        const auto c = static_cast<unsigned char>(arg[i]);
        ++shown;
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += Hex("\\x%02x", c);
                else
                    out += static_cast<char>(c);
            }
            continue;
        }
        unsigned code = 0;
        const size_t len = Utf8Length(arg, i, code);
        if (len == 0) {
            out += Hex("\\x%02x", c);
            ++i;
        } else if (code < 0xA0 || Invisible(code)) {
            // C1 controls: U+009B alone starts an escape sequence on many terminals.
            out += Hex(code > 0xFFFF ? "\\U%08x" : "\\u%04x", code);
            i += len;
        } else {
            out.append(arg, i, len);
            i += len;
        }
    }
    if (i < arg.size()) out += "\xE2\x80\xA6";
    return out + "'";
}

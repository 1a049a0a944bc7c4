#pragma once
// Arguments echoed in error lines.

#include <string>

// arg in single quotes, cut after 40 characters with "…", every control
// character, invisible format character (byte order mark, zero-width space,
// bidi controls), quote, backslash and invalid byte escaped: whatever the user
// gave, the error stays one line, reads in order and sends nothing to the terminal.
std::string QuoteArg(const std::string& arg);

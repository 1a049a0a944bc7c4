#pragma once
// Arguments echoed in error lines.

#include <string>

// arg in single quotes, cut after 40 characters with "…", every control
// character, quote, backslash and invalid byte escaped: whatever the user gave,
// the error stays one line and sends nothing to the terminal.
std::string QuoteArg(const std::string& arg);

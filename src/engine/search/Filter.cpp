#include "search/Filter.h"

namespace {
bool IsOperator(char c) { return c == '*' || c == '+' || c == '-' || c == '/'; }
}  // namespace

std::string SignatureOf(std::string_view workText) {
    // 1-3. Signature: the operator beside each position digit.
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

bool IsNewSignature(std::string_view workText, TSignatureList& Signatures) {
    // 4. Record it; new or not.
    return Signatures.insert(SignatureOf(workText)).second;
}

/*
 * Turns raw bytes and counts into text for messages, so that odd bytes in a name cannot break up
 * the line.
 */
#include "cli/quote.h"

namespace cli {

std::string Quoted(const std::string &bytes)
{
    constexpr size_t kShown = 40;
    std::string q = "'";
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x20 || b >= 0x7F || b == '\'' || b == '\\') {
            static const char kHex[] = "0123456789abcdef";
            q += "\\x";
            // High nibble first, always two digits: a newline, 0x0A, becomes \x0a.
            q += kHex[b >> 4];
            q += kHex[b & 15];
        } else {
            q += static_cast<char>(b);
        }
    }
    // The limit counts input bytes, so 40 escaped ones print as 160 characters.
    if (bytes.size() > kShown)
        q += "...";
    return q + "'";
}

std::string Counted(int64_t n, const char *noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace cli

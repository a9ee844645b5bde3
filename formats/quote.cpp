/*
 * Turns bytes, shell words and counts into printable pieces of one-line messages; its functions
 * share no state.
 */
#include "formats/quote.h"

#include <cstring>

namespace formats {

std::string Quoted(const std::string &bytes)
{
    constexpr size_t kShown = 40;
    std::string q = "'";
    for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a literal \x41 in the input cannot pass for an
        // escaped byte.
        if (b < 0x20 || b >= 0x7F || b == '\'' || b == '\\') {
            static const char kHex[] = "0123456789abcdef";
            q += "\\x";
            q += kHex[b >> 4];
            q += kHex[b & 15];
        } else {
            q += static_cast<char>(b);
        }
    }
    if (bytes.size() > kShown)
        q += "...";
    return q + "'";
}

std::string ShellWord(const std::string &word)
{
    bool plain = !word.empty();
    for (const char c : word) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return "";
        // strchr would also find a NUL, as the list's terminator; the control-byte test has
        // already returned for it.
        plain = plain && ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          std::strchr("%+,-./:=@_", c) != nullptr);
    }
    if (plain)
        return word;
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (const char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Counted(int64_t n, const char *noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace formats

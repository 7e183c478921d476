/*
 * Converts text between code page 437 and UTF-8. Both Utf8ToCp437 and Utf8Length rest on one
 * strict decoder, whose length of 0 means a malformed sequence; the first turns that into a
 * failure with its offset, the second passes it on.
 */
#include "services/cp437_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace {

// Decodes one UTF-8 character at `at`; 0 bytes when the sequence is not
// well-formed (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t at, char32_t& cp) {
    const auto b0 = static_cast<uint8_t>(s[at]);
    size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || at + len > s.size()) return 0;
    cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t i = 1; i < len; ++i) {
        const auto b = static_cast<uint8_t>(s[at + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    // The least code point for each length: C0 80 decodes to 0, below 80h, and is refused as
    // overlong.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) AppendUtf8(out, c == '\t' ? U'\t' : Cp437ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

bool Utf8ToCp437(std::string_view text, std::string& bytes, size_t& badAt) {
    bytes.clear();
    for (size_t at = 0; at < text.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(text, at, cp);
        // ASCII, control characters included, keeps its value without a table lookup.
        const int ch = len == 1 ? static_cast<int>(cp) : len ? UnicodeToCp437(cp) : -1;
        if (ch < 0) {
            badAt = at;
            return false;
        }
        // On failure, bytes keeps what was converted before badAt.
        bytes += static_cast<char>(ch);
        at += len;
    }
    return true;
}

size_t Utf8Length(std::string_view text, size_t at) {
    char32_t cp = 0;
    return at < text.size() ? DecodeUtf8(text, at, cp) : 0;
}

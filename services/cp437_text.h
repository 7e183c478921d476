// Text between the drive's code page 437 and the host's UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Each byte as the UTF-8 of the glyph the screen shows for it; a tab stays
// a tab, so that no other control character reaches the host.
std::string Cp437ToUtf8(std::string_view bytes);

// UTF-8 text as code page 437 bytes: ASCII as it is, other characters by
// the table. False when the text is not UTF-8 or holds a character that code
// page 437 lacks; badAt is then the byte offset of that character.
bool Utf8ToCp437(std::string_view text, std::string& bytes, size_t& badAt);

// The length of the well-formed UTF-8 character at `at`; 0 when there is
// none (a stray byte, an overlong form, a surrogate, a cut-off sequence).
size_t Utf8Length(std::string_view text, size_t at);

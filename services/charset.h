// Text in any character set the C library's iconv knows, to and from UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether iconv converts between `name` and UTF-8.
bool CharsetKnown(const std::string& name);

// Whether `name` is code page 437 ("CP437", "IBM437", "437") or UTF-8
// ("UTF-8", "utf8") under one of their usual names.
bool IsCp437Name(const std::string& name);
bool IsUtf8Name(const std::string& name);

// `bytes` in charset `name` as UTF-8. False when a byte sequence is not of
// that charset; badAt is then its offset in `bytes`.
bool CharsetToUtf8(std::string_view bytes, const std::string& name, std::string& utf8, size_t& badAt);

// UTF-8 text in charset `name`. False when a character has no place in it
// (or the text is not UTF-8); badAt is then its offset in `utf8`.
bool Utf8ToCharset(std::string_view utf8, const std::string& name, std::string& bytes, size_t& badAt);

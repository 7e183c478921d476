// Batch file lines as DOS's command interpreter reads them: labels, the
// command a line runs (after '@' and IF conditions) and GOTO targets. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A part of a line: where it starts and how long it is.
struct LineSpan {
    size_t at = 0;
    size_t length = 0;
    bool found = false;
    std::string_view in(std::string_view line) const { return line.substr(at, length); }
};

// Labels are significant to their first 8 characters, letter case ignored.
constexpr size_t kLabelSignificant = 8;
std::string LabelKey(std::string_view name);

// The name of a label line ":NAME" (blanks before the ':' allowed).
LineSpan LabelName(std::string_view line);

// The word of the command a line runs: after blanks and '@', and for IF
// [NOT] ERRORLEVEL n / EXIST name / a==b, the command after the condition.
// Not found for labels and empty lines.
LineSpan CommandWord(std::string_view line);

// The argument after `from` (blanks, ',', ';' and '=' skipped), up to the
// next such separator or a switch, pipe or redirection.
LineSpan NextWord(std::string_view line, size_t from);

// The right side of IF a==b, the condition starting at `from`: the word
// after the "==" (blanks may stand around it); not found without "==".
LineSpan CompareRight(std::string_view line, size_t from);

// The target of a GOTO line (its ':' left out); not found for other lines.
LineSpan GotoTarget(std::string_view line);

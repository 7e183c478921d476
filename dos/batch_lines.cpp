/*
 * Cuts batch lines into their parts by position: each finder returns the offset and length of a
 * piece of the line it was given, with found false when there is none. CommandWord uses NextWord
 * to step over IF conditions, and GotoTarget starts from the word CommandWord finds. A span holds
 * no text, so it must be read with the same line it was cut from.
 */
#include "dos/batch_lines.h"

#include "dos/dos_menu.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }
bool EndsWord(char c) { return IsSeparator(c) || c == '/' || c == '<' || c == '>' || c == '|'; }

size_t SkipSeparators(std::string_view line, size_t at) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    return at;
}

bool WordIs(std::string_view line, const LineSpan& w, std::string_view upper) {
    return w.found && UpperAscii(w.in(line)) == upper;
}

// The command after an IF's condition, starting at `at` (after "IF").
LineSpan AfterCondition(std::string_view line, size_t at) {
    LineSpan w = NextWord(line, at);
    if (WordIs(line, w, "NOT")) w = NextWord(line, w.at + w.length);
    if (!w.found) return {};
    if (WordIs(line, w, "ERRORLEVEL") || WordIs(line, w, "EXIST")) {
        const LineSpan operand = NextWord(line, w.at + w.length);
        if (!operand.found) return {};
        return NextWord(line, operand.at + operand.length);
    }
    // a==b: the condition runs to the end of the word after the "==".
    const size_t start = SkipSeparators(line, at);
    // The search may start at NOT, since only the text after "==" matters: in IF NOT "A"=="B" CLS,
    // right is "B" with its quotes.
    const LineSpan right = CompareRight(line, start);
    if (!right.found) return {};
    return NextWord(line, right.at + right.length);
}

}  // namespace

std::string LabelKey(std::string_view name) { return UpperAscii(name.substr(0, kLabelSignificant)); }

LineSpan CompareRight(std::string_view line, size_t from) {
    const size_t equal = line.find("==", from);
    if (equal == std::string_view::npos) return {};
    size_t at = equal + 2;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return {at, end - at, true};
}

LineSpan LabelName(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size() || line[at] != ':') return {};
    LineSpan w = NextWord(line, at + 1);
    if (w.found && w.at != at + 1) w.found = false;   // ": NAME" names nothing
    if (!w.found) return {at + 1, 0, true};
    return w;
}

LineSpan NextWord(std::string_view line, size_t from) {
    size_t at = SkipSeparators(line, from);
    if (at >= line.size()) return {};
    // The first character is taken whatever it is, so a '/' can open a word and each call moves
    // on: MSCDEX/D:A gives MSCDEX, then /D:A.
    size_t end = at;
    while (end < line.size() && (end == at || !EndsWord(line[end]))) ++end;
    return {at, end - at, true};
}

LineSpan CommandWord(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '@')) ++at;
    if (at >= line.size() || line[at] == ':') return {};
    LineSpan w = NextWord(line, at);
    // Steps through nested IFs, eight at most; after that the word IF itself is returned. A
    // condition with nothing after it leaves w not found, which ends the loop.
    for (int depth = 0; w.found && WordIs(line, w, "IF") && depth < 8; ++depth) w = AfterCondition(line, w.at + w.length);
    return w;
}

LineSpan GotoTarget(std::string_view line) {
    const LineSpan w = CommandWord(line);
    if (!WordIs(line, w, "GOTO")) return {};
    size_t at = SkipSeparators(line, w.at + w.length);
    if (at < line.size() && line[at] == ':') ++at;
    return NextWord(line, at);
}

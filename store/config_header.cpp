#include "store/config_header.h"

#include <algorithm>
#include <cctype>

#include "store/catalog.h"
#include "store/new_config.h"

namespace {

// The header line up to its number, and between the number and the title.
std::string Prefix(ConfigFileKind kind) {
    std::string line = TemplateHead(kind, 0, "")[1];
    return line.substr(0, line.size() - std::string(" 0 - ").size());
}

// Whether `line` is a header line: the prefix, a blank, digits, " - ", 40 characters.
bool IsHeadLine(std::string_view line, ConfigFileKind kind) {
    const std::string prefix = Prefix(kind) + " ";
    if (line.substr(0, prefix.size()) != prefix) return false;
    size_t at = prefix.size(), digits = at;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits == at || line.substr(digits, 3) != " - ") return false;
    return line.size() - (digits + 3) == static_cast<size_t>(kTitleLength);
}

// The bounds of the file's second line: it begins after the first CR (and
// an LF right after it) and ends at the next CR or the end.
bool SecondLine(const std::string& bytes, size_t& begin, size_t& end) {
    const size_t cr = bytes.find('\r');
    if (cr == std::string::npos) return false;
    begin = cr + 1;
    if (begin < bytes.size() && bytes[begin] == '\n') ++begin;
    end = std::min(bytes.find('\r', begin), bytes.find('\x1A', begin));
    if (end == std::string::npos) end = bytes.size();
    return true;
}

bool FirstLineFits(std::string_view first, ConfigFileKind kind) { return first == TemplateHead(kind, 0, "")[0]; }

}  // namespace

std::vector<std::string> TemplateHead(ConfigFileKind kind, int n, const std::string& title) {
    return kind == ConfigFileKind::Batch ? BatchTemplateHead(n, title) : DriverTemplateHead(n, title);
}

size_t OwnHeadSize(const std::vector<std::string>& lines, ConfigFileKind kind) {
    const std::vector<std::string> head = TemplateHead(kind, 0, std::string(kTitleLength, ' '));
    if (lines.size() < head.size() || !FirstLineFits(lines[0], kind) || !IsHeadLine(lines[1], kind)) return 0;
    for (size_t i = 2; i < head.size(); ++i)
        if (lines[i] != head[i]) return 0;
    return head.size();
}

std::optional<std::string> HeadTitle(const std::string& bytes, ConfigFileKind kind) {
    size_t begin = 0, end = 0;
    if (!SecondLine(bytes, begin, end) || !FirstLineFits(std::string_view(bytes).substr(0, bytes.find('\r')), kind))
        return std::nullopt;
    const std::string_view line = std::string_view(bytes).substr(begin, end - begin);
    if (!IsHeadLine(line, kind)) return std::nullopt;
    return std::string(line.substr(line.size() - kTitleLength));
}

std::string RenewedHead(const std::string& bytes, ConfigFileKind kind, int n, const std::optional<std::string>& title) {
    const std::optional<std::string> now = HeadTitle(bytes, kind);
    if (!now) return bytes;
    size_t begin = 0, end = 0;
    SecondLine(bytes, begin, end);
    ConfigRecord padded;
    padded.setTitle(title ? *title : *now);
    return bytes.substr(0, begin) + TemplateHead(kind, n, padded.titleText())[1] + bytes.substr(end);
}

// The program's own header lines at the top of a configuration's files
// (the head of the templates): found, renumbered and retitled in place.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ConfigFileKind { Batch, Driver };

// The head lines of new configuration n's file of this kind.
std::vector<std::string> TemplateHead(ConfigFileKind kind, int n, const std::string& title);

// The head lines that `lines` (from the file's first line on) begin with,
// when they are the program's own: its first line as the template has it
// and its second the header line with a number and a 40-character title. 0
// when they are not.
size_t OwnHeadSize(const std::vector<std::string>& lines, ConfigFileKind kind);

// The header line's title (40 characters) in a file's bytes; none when the
// file's second line is not the program's own header line.
std::optional<std::string> HeadTitle(const std::string& bytes, ConfigFileKind kind);

// The file's bytes with its own header line (if it has one) naming number n
// and `title` (40 characters; none: the title it names now). The other
// bytes stay as they are.
std::string RenewedHead(const std::string& bytes, ConfigFileKind kind, int n,
                        const std::optional<std::string>& title = std::nullopt);

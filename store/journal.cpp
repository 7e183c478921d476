/*
 * Turns a set of file changes into one string of bytes and back. JournalBytes writes a heading, an
 * entry for each change and an end line; ReadJournal takes that form apart in two passes, first
 * splitting the entries with the small parsers, then checking their names. The names wait for the
 * second pass because start-up files carried in the journal can permit further batch names, which
 * ShellBatchFiles collects. A refusal empties the result, so a caller gets the whole set or
 * nothing.
 */
#include "store/journal.h"

#include <charconv>
#include <set>
#include <vector>

#include "dos/dos_text.h"
#include "store/config_files.h"

namespace {

constexpr std::string_view kMagic = "BOOT-DECK JOURNAL 1\r\n";
constexpr std::string_view kEnd = "END";

// Each blank separates, so "D  X" gives three words, the middle one empty, and matches no entry
// form in ReadJournal.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at <= line.size();) {
        const size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// A whole number of decimal digits that fits in T.
template <typename T>
bool Number(std::string_view text, T& value) {
    // Twenty characters hold the longest 64-bit values: 18446744073709551615, or
    // -9223372036854775808 with its sign.
    if (text.empty() || text.size() > 20) return false;
    if (text.front() == '-' ? text.size() == 1 : (text.front() < '0' || text.front() > '9')) return false;
    // from_chars stops quietly at the first character that is no digit: "12x" would pass as 12
    // without the comparison of `end`. It also refuses a minus for an unsigned T, and a value too
    // large for T.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool Octal(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 7) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    return ec == std::errc() && end == text.data() + text.size() && value <= 07777;
}

bool Hex(std::string_view text, uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Adds to `names` without clearing it; ReadJournal relies on this to join the drive's names with
// the journal's.
void ShellBatchFiles(std::string_view bytes, std::set<std::string>& names) {
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string line = UpperAscii(bytes.substr(at, end - at));
        at = end + 1;
        // Blanks, digits, ? and ! before the key word are skipped: "12?SHELL=C:\COMMAND.COM
        // /P=C:\START.BAT" is still a SHELL line and yields START.BAT.
        const size_t key = line.find_first_not_of(" \t?!0123456789");
        if (key == std::string::npos || line.compare(key, 5, "SHELL") != 0) continue;
        for (size_t p = line.find("/P", key); p != std::string::npos; p = line.find("/P", p + 2)) {
            if (p + 2 >= line.size() || (line[p + 2] != '=' && line[p + 2] != ':')) continue;
            // With no blank, tab or slash after the name, the count is huge and substr stops at
            // the line's end.
            std::string name = line.substr(p + 3, line.find_first_of(" \t/", p + 3) - (p + 3));
            if (name.compare(0, 3, "C:\\") == 0) name.erase(0, 3);
            else if (name.compare(0, 1, "\\") == 0) name.erase(0, 1);
            if (IsRootBatchName(name)) names.insert(name);
        }
    }
}

// A five-byte CONFIG.SYS without kept attributes becomes the line "W 5 CONFIG.SYS", its five bytes
// and a line end; a deletion is "D CONFIG.SYS" alone. Blanks separate the fields, so a name must
// hold none to read back.
std::string JournalBytes(const ChangeSet& changes) {
    std::string out(kMagic);
    for (const FileChange& c : changes) {
        if (!c.bytes) {
            out += "D " + c.name + "\r\n";
            continue;
        }
        out += "W " + std::to_string(c.bytes->size()) + " " + c.name;
        if (c.keep) {
            char kept[64];
            // Mode in octal and attributes in hexadecimal, as Octal and Hex read them; the mask
            // keeps the mode within the 07777 that Octal accepts.
            std::snprintf(kept, sizeof kept, " %lld %lld %o %x", static_cast<long long>(c.keep->seconds),
                          static_cast<long long>(c.keep->nanoseconds), c.keep->mode & 07777u,
                          static_cast<unsigned>(c.keep->attributes));
            out += kept;
        }
        out += "\r\n";
        out += *c.bytes;
        out += "\r\n";
    }
    out += kEnd;
    out += "\r\n";
    return out;
}

std::string ReadJournal(std::string_view bytes, ChangeSet& changes, const std::set<std::string>& drivesBatches) {
    changes.clear();
    auto fail = [&](std::string why) {
        changes.clear();
        return why;
    };
    if (bytes.size() > kJournalMost) return fail("it is larger than a journal can be");
    if (bytes.substr(0, kMagic.size()) != kMagic) return fail("it does not begin as a journal does");
    size_t at = kMagic.size();
    bool ended = false;
    while (!ended) {
        const size_t eol = bytes.find("\r\n", at);
        if (eol == std::string_view::npos) return fail("it is not whole (its end is missing)");
        const std::string_view line = bytes.substr(at, eol - at);
        const std::string where = "entry " + std::to_string(changes.size() + 1);
        at = eol + 2;
        const std::vector<std::string_view> words = Words(line);
        if (line == kEnd) {
            ended = true;
        } else if (words.size() == 2 && words[0] == "D") {
            changes.push_back({std::string(words[1]), std::nullopt});
        } else if ((words.size() == 3 || words.size() == 7) && words[0] == "W") {
            uint64_t size = 0;
            if (!Number(words[1], size)) return fail(where + ": the size is no number a file can have");
            // Must come before the next check: the limit keeps `size + 2` from wrapping round to a
            // small number.
            if (size > kJournalFileMost)
                return fail(where + ": " + std::string(words[1]) + " bytes, more than a file the program writes");
            if (bytes.size() - at < size + 2 || bytes.substr(at + size, 2) != "\r\n")
                return fail(where + ": fewer bytes than its size says");
            // The contents are taken by count, not searched, so a line "END" inside a file does
            // not end the journal.
            FileChange c{std::string(words[2]), std::string(bytes.substr(at, size))};
            if (words.size() == 7) {
                FileKeep keep;
                if (!Number(words[3], keep.seconds) || !Number(words[4], keep.nanoseconds) || keep.nanoseconds < 0 ||
                    keep.nanoseconds > 999999999 || !Octal(words[5], keep.mode) || !Hex(words[6], keep.attributes))
                    return fail(where + ": its time or attributes are not readable");
                c.keep = keep;
            }
            changes.push_back(std::move(c));
            at += size + 2;
        } else {
            return fail(where + ": not an entry of a journal");
        }
    }
    if (at != bytes.size()) return fail("bytes follow its end");
    // The root batch files that the journal's own start-up files name.
    std::set<std::string> shellBatches = drivesBatches;
    // Runs after all entries are read, so a batch file may stand before the start-up file that
    // names it.
    for (const FileChange& c : changes)
        if (c.bytes && IsRootDriverName(UpperAscii(c.name))) ShellBatchFiles(*c.bytes, shellBatches);
    for (size_t i = 0; i < changes.size(); ++i) {
        const std::string& name = changes[i].name;
        const std::string where = "entry " + std::to_string(i + 1);
        const std::string upper = UpperAscii(name);
        if (!JournalMayName(upper) && !shellBatches.count(upper)) {
            std::string shown;
            for (char ch : name.substr(0, 64)) shown += ch >= 0x20 && ch < 0x7F ? ch : '?';
            return fail(where + " names '" + shown + "', which is no file boot-deck writes");
        }
    }
    return {};
}

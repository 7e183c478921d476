/*
 * Writes a batch section's label renames as remark lines and reads them back to undo them.
 * AppendRenameNotes packs entries of the form NEW=OLD,OLD2 behind a fixed mark; UndoRenames takes
 * such lines off the top of the section, builds a queue of old names for each new one, and hands
 * them out as it meets labels and GOTO targets. Both sides depend on the old names standing in the
 * order of their uses.
 */
#include "dos/label_renames.h"

#include <deque>
#include <map>

#include "dos/batch_lines.h"

namespace {

constexpr const char* kRenameMark = "@REM BOOT-DECK labels";
constexpr size_t kBatchLineMax = 127;

}  // namespace

void AppendRenameNotes(const LabelRenames& renames, std::vector<std::string>& out) {
    const std::string mark = kRenameMark;
    std::string line = mark;
    for (const auto& [name, originals] : renames) {
        std::string entry = " " + name + "=";
        for (size_t i = 0; i < originals.size(); ++i) entry += (i ? "," : "") + originals[i];
        if (line.size() + entry.size() > kBatchLineMax && line.size() > mark.size()) {
            out.push_back(line);
            line = mark;
        }
        line += entry;
    }
    // Needs at least one rename: a bare mark lacks the blank after it that UndoRenames looks for.
    out.push_back(line);
}

void UndoRenames(std::vector<std::string>& lines) {
    std::map<std::string, std::deque<std::string>> originals;
    size_t first = 0;
    const std::string mark = std::string(kRenameMark) + " ";
    for (; first < lines.size() && lines[first].rfind(mark, 0) == 0; ++first) {
        const std::string& note = lines[first];
        for (size_t at = mark.size(); at < note.size();) {
            size_t space = note.find(' ', at);
            if (space == std::string::npos) space = note.size();
            const std::string entry = note.substr(at, space - at);
            at = space + 1;
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            auto& queue = originals[entry.substr(0, eq)];
            for (size_t from = eq + 1; from <= entry.size();) {
                size_t comma = entry.find(',', from);
                if (comma == std::string::npos) comma = entry.size();
                queue.push_back(entry.substr(from, comma - from));
                from = comma + 1;
            }
        }
    }
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(first));
    for (std::string& line : lines) {
        LineSpan span = LabelName(line);
        if (!span.found) span = GotoTarget(line);
        if (!span.found) continue;
        const auto it = originals.find(std::string(span.in(line)));
        if (it == originals.end() || it->second.empty()) continue;
        // The queue's front belongs to the next use: with BD2_1=start,Start the first use becomes
        // "start" and the second "Start".
        line.replace(span.at, span.length, it->second.front());
        it->second.pop_front();
    }
}

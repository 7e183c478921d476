#include "dos/menu_exchange.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "dos/batch_lines.h"
#include "dos/dos_text.h"

const char* const kMenuBatchMark = "@REM BOOT-DECK menu: GOTO %CONFIG% runs the chosen configuration's section";

namespace {

constexpr const char* kEndLabel = "MENUEND";
constexpr const char* kEndJump = "@GOTO MENUEND";
constexpr const char* kRenameMark = "@REM BOOT-DECK labels";
constexpr size_t kItemsPerMenu = 9;       // DOS shows at most nine choices a menu
constexpr size_t kBatchLineMax = 127;
constexpr size_t kTitleMax = 40;

std::string BlockName(int number) { return "CONFIG" + std::to_string(number); }

// A label or GOTO target in a section.
struct LabelUse {
    size_t line = 0;
    LineSpan span;
    std::string key;
    bool isLabel = false;
};

struct Section {
    std::vector<LabelUse> uses;
    std::set<std::string> labels;     // keys of its label lines
    bool variableGoto = false;        // a GOTO %VAR% line
};

Section ScanSection(const std::vector<std::string>& lines) {
    Section s;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineSpan label = LabelName(lines[i]);
        if (label.found) {
            if (label.length == 0) continue;
            LabelUse use{i, label, LabelKey(label.in(lines[i])), true};
            s.labels.insert(use.key);
            s.uses.push_back(use);
            continue;
        }
        const LineSpan target = GotoTarget(lines[i]);
        if (!target.found) continue;
        if (target.in(lines[i]).find('%') != std::string_view::npos) {
            s.variableGoto = true;
            continue;
        }
        s.uses.push_back({i, target, LabelKey(target.in(lines[i])), false});
    }
    return s;
}

// The section of each configuration that keeps a label shared with others:
// the first with a GOTO %VAR% line, else the first.
std::map<std::string, size_t> LabelOwners(const std::vector<Section>& sections) {
    std::map<std::string, size_t> owner;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t s = 0; s < sections.size(); ++s) {
            if (pass == 0 && !sections[s].variableGoto) continue;
            for (const std::string& key : sections[s].labels) owner.emplace(key, s);
        }
    return owner;
}

// "@REM BOOT-DECK labels NEW=a,b NEW2=c" lines of at most 127 characters.
void AppendRenameNotes(const std::vector<std::pair<std::string, std::vector<std::string>>>& notes,
                       std::vector<std::string>& out) {
    std::string line = kRenameMark;
    for (const auto& [name, originals] : notes) {
        std::string entry = " " + name + "=";
        for (size_t i = 0; i < originals.size(); ++i) entry += (i ? "," : "") + originals[i];
        if (line.size() + entry.size() > kBatchLineMax && line.size() > std::string(kRenameMark).size()) {
            out.push_back(line);
            line = kRenameMark;
        }
        line += entry;
    }
    out.push_back(line);
}

bool MenuLineInDriver(const std::string& line, std::string& why) {
    if (!BlockHeaderName(line).empty()) {
        why = "DOS would take it for a block header";
        return true;
    }
    const std::string key = ParseDirective(line).key;
    if (key == "INCLUDE" || key == "MENUITEM" || key == "SUBMENU" || key == "MENUDEFAULT" || key == "MENUCOLOR" ||
        key == "NUMLOCK") {
        why = key + " belongs to a menu's own lines";
        return true;
    }
    return false;
}

void AppendMenuBlocks(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout,
                      std::vector<std::string>& out) {
    if (timeout >= 0 && defaultNumber == 0) defaultNumber = configs.front().number;
    size_t at = 0;
    for (int page = 0; at < configs.size(); ++page) {
        out.push_back(page == 0 ? "[MENU]" : "[MORE" + std::to_string(page) + "]");
        const size_t left = configs.size() - at;
        const size_t here = left <= kItemsPerMenu ? left : kItemsPerMenu - 1;
        std::string menuDefault;
        for (size_t i = at; i < at + here; ++i) {
            const MenuConfig& c = configs[i];
            out.push_back("MENUITEM=" + BlockName(c.number) + (c.title.empty() ? "" : "," + c.title));
            if (c.number == defaultNumber)
                menuDefault = "MENUDEFAULT=" + BlockName(c.number) + (timeout >= 0 ? "," + std::to_string(timeout) : "");
        }
        at += here;
        if (at < configs.size()) out.push_back("SUBMENU=MORE" + std::to_string(page + 1) + ",More configurations");
        if (!menuDefault.empty()) out.push_back(menuDefault);
    }
}

}  // namespace

bool ExportMenu(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout, MenuPair& out,
                ExportFault& fault, std::vector<std::string>& clashes) {
    out = {};
    clashes.clear();
    if (configs.empty()) {
        fault = {0, 0, "no configuration to export"};
        return false;
    }
    for (const MenuConfig& c : configs)
        for (size_t i = 0; i < c.driver.size(); ++i) {
            std::string why;
            if (MenuLineInDriver(c.driver[i], why)) {
                fault = {c.number, static_cast<int>(i + 1), why};
                return false;
            }
        }

    AppendMenuBlocks(configs, defaultNumber, timeout, out.config);
    for (const MenuConfig& c : configs) {
        out.config.push_back("[" + BlockName(c.number) + "]");
        out.config.insert(out.config.end(), c.driver.begin(), c.driver.end());
    }

    // The labels the export itself jumps to, and every key in use: a new name
    // must be none of them.
    std::vector<Section> sections;
    std::set<std::string> ours{kEndLabel}, taken{kEndLabel};
    for (const MenuConfig& c : configs) {
        ours.insert(BlockName(c.number));
        taken.insert(BlockName(c.number));
        sections.push_back(ScanSection(c.batch));
        for (const LabelUse& u : sections.back().uses) taken.insert(u.key);
    }
    const std::map<std::string, size_t> owner = LabelOwners(sections);
    std::set<std::string> warned;

    out.autoexec = {kMenuBatchMark, "@GOTO %CONFIG%"};
    for (size_t s = 0; s < configs.size(); ++s) {
        const MenuConfig& c = configs[s];
        const Section& sec = sections[s];
        std::map<std::string, std::string> renamed;   // key -> new name
        std::vector<std::pair<std::string, std::vector<std::string>>> notes;
        std::vector<std::string> lines = c.batch;
        int next = 1;
        for (const LabelUse& u : sec.uses) {
            const auto own = owner.find(u.key);
            const bool shared = own != owner.end() && own->second != s;
            if (!ours.count(u.key) && !shared) continue;
            if (sec.variableGoto && sec.labels.count(u.key) && !ours.count(u.key)) {
                if (warned.insert(u.key).second) clashes.push_back(u.key);
                continue;
            }
            auto [it, added] = renamed.emplace(u.key, "");
            if (added) {
                do it->second = "BD" + std::to_string(c.number) + "_" + std::to_string(next++);
                while (taken.count(it->second));
                taken.insert(it->second);
                notes.push_back({it->second, {}});
            }
            const std::string& label = it->second;
            auto note = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == label; });
            note->second.emplace_back(u.span.in(c.batch[u.line]));
        }
        // Replaced from the right, so that the spans stay where they are.
        for (auto u = sec.uses.rbegin(); u != sec.uses.rend(); ++u) {
            const auto it = renamed.find(u->key);
            if (it != renamed.end()) lines[u->line].replace(u->span.at, u->span.length, it->second);
        }
        out.autoexec.push_back(":" + BlockName(c.number));
        if (!notes.empty()) AppendRenameNotes(notes, out.autoexec);
        out.autoexec.insert(out.autoexec.end(), lines.begin(), lines.end());
        out.autoexec.push_back(kEndJump);
    }
    out.autoexec.push_back(std::string(":") + kEndLabel);
    return true;
}

namespace {

// An export's section boundary: ":CONFIGn" or ":MENUEND", as the export
// writes them.
bool IsOwnBoundary(const std::string& line) {
    if (line == std::string(":") + kEndLabel) return true;
    if (line.rfind(":CONFIG", 0) != 0 || line.size() == 7) return false;
    return std::all_of(line.begin() + 7, line.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The sections of an export's AUTOEXEC.BAT by block name, the renames
// undone; false when it is not in the export's form.
bool ExportSections(const std::vector<std::string>& batch, std::map<std::string, std::vector<std::string>>& sections) {
    if (batch.size() < 3 || batch[0] != kMenuBatchMark || batch[1] != "@GOTO %CONFIG%") return false;
    size_t i = 2;
    while (i < batch.size()) {
        if (!IsOwnBoundary(batch[i])) return false;
        const std::string name = batch[i].substr(1);
        size_t end = i + 1;
        while (end < batch.size() && !IsOwnBoundary(batch[end])) ++end;
        if (name == kEndLabel) return end == batch.size() && end == i + 1;
        if (end == batch.size() || batch[end - 1] != kEndJump) return false;
        std::vector<std::string> lines(batch.begin() + static_cast<long>(i) + 1, batch.begin() + static_cast<long>(end) - 1);
        std::map<std::string, std::deque<std::string>> originals;
        size_t first = 0;
        const std::string mark = std::string(kRenameMark) + " ";
        while (first < lines.size() && lines[first].rfind(mark, 0) == 0) {
            const std::string& note = lines[first++];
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
            line.replace(span.at, span.length, it->second.front());
            it->second.pop_front();
        }
        sections[UpperAscii(name)] = std::move(lines);
        i = end;
    }
    return false;
}

std::string TitleOf(const std::string& text) {
    return std::string(TrimTrailingSpaces(std::string_view(text).substr(0, std::min(text.size(), kTitleMax))));
}

}  // namespace

bool ImportMenu(const MenuPair& menu, size_t maxChoices, std::vector<MenuConfig>& configs,
                std::vector<MenuNotice>& warnings, ImportFault& fault) {
    configs.clear();
    warnings.clear();
    const BlockFile file = SplitBlocks(NumberLines(menu.config));
    MenuRead read;
    MenuFault menuFault;
    if (!ReadMenu(file, maxChoices, read, menuFault)) {
        fault = {menuFault.line, menuFault.message};
        return false;
    }
    if (read.overLimit) {
        fault = {0, "the menu offers more than " + std::to_string(maxChoices) + " choices, and there can be " +
                        std::to_string(maxChoices) + " configurations"};
        return false;
    }
    warnings = read.warnings;
    const std::vector<MenuChoice>& choices = read.choices;
    std::map<std::string, std::vector<std::string>> sections;
    const bool exported = ExportSections(menu.autoexec, sections) &&
                          std::all_of(choices.begin(), choices.end(),
                                      [&](const MenuChoice& c) { return sections.count(UpperAscii(c.block)) > 0; });
    for (const MenuChoice& choice : choices) {
        MenuConfig c;
        c.number = static_cast<int>(configs.size() + 1);
        c.title = TitleOf(choice.text);
        NumberedLines lines;
        if (!ChoiceLines(file, choice.block, kImportedLinesMax, lines, warnings, menuFault)) {
            fault = {menuFault.line, menuFault.message};
            return false;
        }
        c.driver = LineTexts(lines);
        if (exported) {
            c.batch = sections[UpperAscii(choice.block)];
        } else {
            c.batch.push_back("@SET CONFIG=" + choice.block);
            c.batch.insert(c.batch.end(), menu.autoexec.begin(), menu.autoexec.end());
        }
        configs.push_back(std::move(c));
    }
    // Each line DOS skips once, in line order.
    std::sort(warnings.begin(), warnings.end(),
              [](const MenuNotice& a, const MenuNotice& b) { return std::tie(a.line, a.message) < std::tie(b.line, b.message); });
    warnings.erase(std::unique(warnings.begin(), warnings.end(),
                               [](const MenuNotice& a, const MenuNotice& b) { return a.line == b.line && a.message == b.message; }),
                   warnings.end());
    return true;
}

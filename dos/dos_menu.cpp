/*
 * Divides a CONFIG.SYS into named blocks and answers two questions over them: which choices its
 * start-up menu offers, and which lines one choice carries out. SplitBlocks has to run first,
 * since ReadMenu and ChoiceLines both work on its BlockFile and find names through its upper-case
 * index. Each walks lines with BlockCursors on an explicit stack, so a submenu or an INCLUDE
 * suspends its parent, which later goes on at the following line. The cursors point into the
 * BlockFile, which must stay alive and unchanged meanwhile. Skipped lines become warnings; a fault
 * ends the call with false.
 */
#include "dos/dos_menu.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "dos/dos_text.h"

namespace {

// "BLOCK[,TEXT]": the block name and the text (blanks cut; empty if none).
void SplitItem(std::string_view value, std::string& block, std::string& text) {
    // Without a comma the position is npos and substr takes the whole value, so "GAMES" and
    // "GAMES," both give block GAMES with an empty text.
    const size_t comma = value.find(',');
    block = std::string(Trim(value.substr(0, comma)));
    text = comma == std::string_view::npos ? std::string() : std::string(Trim(value.substr(comma + 1)));
}

// The result is a reference, to the index's own list or to one lasting empty list, because
// BlockCursor keeps its address. A copy would leave cursors pointing at a dead vector.
const std::vector<size_t>& BlocksNamed(const BlockFile& file, std::string_view name) {
    static const std::vector<size_t> kNone;
    const auto it = file.byName.find(UpperAscii(name));
    return it == file.byName.end() ? kNone : it->second;
}

// The lines of every block of one name, in file order, walked a line at a
// time.
struct BlockCursor {
    const std::vector<size_t>* blocks = nullptr;
    const NumberedLines* lines = nullptr;   // set instead of blocks: one run of lines
    size_t block = 0, line = 0;

    // Hands out a line and moves past it, or gives null at the end. The pointer leads into the
    // BlockFile, not the cursor, so it stays good when a caller pushes another cursor on its
    // stack.
    const NumberedLine* next(const BlockFile& file) {
        if (lines) return line < lines->size() ? &(*lines)[line++] : nullptr;
        while (block < blocks->size()) {
            const NumberedLines& here = file.blocks[(*blocks)[block]].lines;
            if (line < here.size()) return &here[line++];
            ++block;
            line = 0;
        }
        return nullptr;
    }
};

// The menu's MENUDEFAULT and its seconds, -1 when it has none.
void MenuDefault(const BlockFile& file, const std::string& menu, std::string& block, int& seconds) {
    block.clear();
    seconds = -1;
    for (size_t index : BlocksNamed(file, menu))
        for (const NumberedLine& l : file.blocks[index].lines) {
            const Directive d = ParseDirective(l.text);
            if (d.key != "MENUDEFAULT") continue;
            std::string text;
            SplitItem(d.value, block, text);
            // A later MENUDEFAULT replaces an earlier one whole: after "GAMES,30", a line with
            // "WORK" gives WORK and no timeout, not 30 seconds.
            seconds = -1;
            // At most three digits are taken, which keeps std::stoi within its range: "30" gives
            // 30, while "1000" and "5s" leave -1.
            if (!text.empty() && text.size() <= 3 &&
                std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
                seconds = std::stoi(text);
        }
}

// Needs the finished walk of ReadMenu: submenus holds the menus it opened, and choices the names a
// default may end at.
MenuSettings ReadSettings(const BlockFile& file, const std::set<std::string>& submenus,
                          const std::vector<MenuChoice>& choices) {
    MenuSettings s;
    for (size_t index : BlocksNamed(file, "MENU"))
        for (const NumberedLine& l : file.blocks[index].lines) {
            const Directive d = ParseDirective(l.text);
            if (d.key == "NUMLOCK") s.numlock = l.text;
            if (d.key == "MENUCOLOR") s.color = std::string(Trim(d.value));
        }
    std::string block;
    MenuDefault(file, "MENU", block, s.seconds);
    // Through submenus to an item, each menu once.
    std::set<std::string> seen{"MENU"};
    // With MENUDEFAULT=SUB in [MENU] and MENUDEFAULT=GAMES in [SUB], block goes from SUB to GAMES
    // and the loop ends, GAMES being no submenu. Menus that default to each other end it through
    // the failed insert into seen. A submenu's timeout goes into ignored, so seconds stays the top
    // menu's.
    while (!block.empty() && submenus.count(UpperAscii(block)) && seen.insert(UpperAscii(block)).second) {
        int ignored = -1;
        // A copy is needed: MenuDefault clears block before it looks the menu up, and would
        // otherwise clear its own argument.
        const std::string menu = block;
        MenuDefault(file, menu, block, ignored);
    }
    // A default that ends at no collected choice leaves defaultBlock empty, as if none were set.
    if (std::any_of(choices.begin(), choices.end(), [&](const MenuChoice& c) { return SameName(c.block, block); }))
        s.defaultBlock = block;
    return s;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

NumberedLines NumberLines(const std::vector<std::string>& lines) {
    NumberedLines out;
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) out.push_back({static_cast<int>(i + 1), lines[i]});
    return out;
}

std::vector<std::string> LineTexts(const NumberedLines& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const NumberedLine& l : lines) out.push_back(l.text);
    return out;
}

// "  [Games] old" gives "Games". Brackets around nothing but blanks give an empty name, so
// SplitBlocks keeps such a line as an ordinary one.
std::string BlockHeaderName(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || line.front() != '[') return {};
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return {};
    return std::string(Trim(line.substr(1, close - 1)));
}

// A repeated name opens a new block each time, and byName gathers them: headers [A], [B], [a] give
// A the blocks 0 and 2. The index holds positions, not pointers, because blocks moves its elements
// as it grows.
BlockFile SplitBlocks(const NumberedLines& lines) {
    BlockFile file;
    for (const NumberedLine& l : lines) {
        std::string name = BlockHeaderName(l.text);
        if (!name.empty()) {
            // The size before the push is the position the new block will take. The name is read
            // here because the next line moves it away.
            file.byName[UpperAscii(name)].push_back(file.blocks.size());
            file.blocks.push_back({std::move(name), l.number, {}});
            continue;
        }
        (file.blocks.empty() ? file.before : file.blocks.back().lines).push_back(l);
    }
    return file;
}

bool HasBlock(const BlockFile& file, std::string_view name) { return !BlocksNamed(file, name).empty(); }

Directive ParseDirective(std::string_view line) {
    Directive d;
    std::string_view s = TrimLeft(line);
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (i == 0) return d;
    d.key = UpperAscii(s.substr(0, i));
    if (i < s.size() && s[i] == '?') ++i;
    s.remove_prefix(i);
    // "DEVICEHIGH /L:1 =X.SYS" has a gap starting with '/', so beforeEqual is "/L:1" and value
    // "X.SYS". In "SET PATH=C:\DOS" the gap starts with 'P', so that '=' belongs to the value and
    // the blank after SET is the separator: value "PATH=C:\DOS".
    const size_t equal = s.find('=');
    // Switches (a '/' first) may stand between the key and the '='.
    const std::string_view gap = TrimLeft(s.substr(0, equal));
    if (equal != std::string_view::npos && (gap.empty() || gap.front() == '/')) {
        d.beforeEqual = std::string(Trim(s.substr(0, equal)));
        d.value = std::string(TrimLeft(s.substr(equal + 1)));
    } else if (s.empty() || IsBlank(s.front())) {
        d.value = std::string(TrimLeft(s));
    } else {
        d.key.clear();   // "KEY" glued to something that is no separator
    }
    return d;
}

bool IsCommentLine(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || line.front() == ';') return true;
    if (line.size() < 3 || UpperAscii(line.substr(0, 3)) != "REM") return false;
    // A letter or digit right after REM makes another word: "REMOTE=1" is no comment, "REM" alone
    // and "REM=1" are.
    return line.size() == 3 || !std::isalnum(static_cast<unsigned char>(line[3]));
}

bool IsMenuOnlyDirective(std::string_view key) {
    return key == "MENUITEM" || key == "SUBMENU" || key == "MENUDEFAULT" || key == "MENUCOLOR";
}

bool IsDeviceName(std::string_view name) {
    static const std::set<std::string> kDevices = {"CON",  "PRN",  "AUX",  "CLOCK$", "NUL",  "COM1", "COM2",
                                                   "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
    const std::string upper = UpperAscii(name);
    if (kDevices.count(upper)) return true;
    return upper.size() == 2 && upper[1] == ':' && upper[0] >= 'A' && upper[0] <= 'Z';
}

bool ReadMenu(const BlockFile& file, size_t maxChoices, MenuRead& out, MenuFault& fault) {
    out = {};
    if (!HasMenu(file)) {
        fault = {0, "no [MENU] block: not a menu CONFIG.SYS"};
        return false;
    }
    // Guards against menus that open each other, and afterwards tells ReadSettings which names are
    // menus. [MENU] is in it from the start, so a SUBMENU leading back to the top is skipped.
    std::set<std::string> opened{"MENU"};
    struct Frame {
        BlockCursor cursor;
        size_t items = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({{&BlocksNamed(file, "MENU")}, 0});
    while (!stack.empty() && !out.overLimit) {
        const NumberedLine* l = stack.back().cursor.next(file);
        if (!l) {
            stack.pop_back();
            continue;
        }
        const Directive d = ParseDirective(l->text);
        if (d.key != "MENUITEM" && d.key != "SUBMENU") continue;
        std::string block, text;
        SplitItem(d.value, block, text);
        auto skip = [&](std::string why, bool error = false) {
            out.warnings.push_back({l->number, d.key + " " + why + "; DOS skips it", error});
        };
        if (block.empty()) {
            skip("names no block");
            continue;
        }
        if (IsDeviceName(block)) {
            skip("names the device " + UpperAscii(block), true);
            continue;
        }
        if (!HasBlock(file, block)) {
            skip("names block [" + block + "], which the file lacks");
            continue;
        }
        // Only lines that passed the checks above count as items. The test for equality gives the
        // warning once a menu, at its tenth item.
        if (++stack.back().items == kItemsPerMenu + 1)
            out.warnings.push_back({l->number, "a menu of more than " + std::to_string(kItemsPerMenu) +
                                                   " items: DOS offers the first " + std::to_string(kItemsPerMenu)});
        if (d.key == "MENUITEM") {
            out.choices.push_back({block, text.empty() ? block : text, l->number});
            // The one choice beyond the limit is kept, so a caller can tell "exactly maxChoices"
            // from "more".
            if (out.choices.size() > maxChoices) out.overLimit = true;
            continue;
        }
        if (!opened.insert(UpperAscii(block)).second) {
            skip("opens menu [" + block + "] again; its choices are counted once");
            continue;
        }
        // The parent's cursor already stands after the SUBMENU line, so once this frame is popped
        // the parent's remaining items follow the submenu's choices.
        stack.push_back({{&BlocksNamed(file, block)}, 0});
    }
    if (out.choices.empty()) {
        fault = {0, "the menu offers no MENUITEM"};
        return false;
    }
    out.settings = ReadSettings(file, opened, out.choices);
    return true;
}

bool ChoiceLines(const BlockFile& file, const std::string& block, size_t maxLines, NumberedLines& out,
                 std::vector<MenuNotice>& warnings, MenuFault& fault) {
    out.clear();
    // The runs of lines DOS reads for the choice, in file order: the lines
    // before the first header, then each [COMMON] block and chosen block.
    struct Run {
        const NumberedLines* lines;
        std::string name;   // the block whose lines these are, upper case; empty before the first header
    };
    std::vector<Run> runs{{&file.before, ""}};
    // One test with "or" keeps a block that is both COMMON and the chosen one from running twice.
    for (const ConfigBlock& b : file.blocks)
        if (SameName(b.name, "COMMON") || SameName(b.name, block)) runs.push_back({&b.lines, UpperAscii(b.name)});

    // Both totals span all runs, so the limits hold for the choice as a whole and not for each
    // block.
    size_t includes = 0, bytes = 0;
    for (const Run& run : runs) {
        struct Frame {
            BlockCursor cursor;
            std::string name;
        };
        std::vector<Frame> stack;
        std::multiset<std::string> including;
        stack.push_back({{nullptr, run.lines}, run.name});
        // The run's own block counts as open, so a block that includes itself is found at once.
        // Names leave the set when their frame is popped, which lets a block be included twice in
        // a row without being taken for a cycle.
        if (!run.name.empty()) including.insert(run.name);
        while (!stack.empty()) {
            const NumberedLine* l = stack.back().cursor.next(file);
            if (!l) {
                if (!stack.back().name.empty()) including.erase(including.find(stack.back().name));
                stack.pop_back();
                continue;
            }
            const Directive d = ParseDirective(l->text);
            if (IsMenuOnlyDirective(d.key)) continue;
            if (d.key != "INCLUDE") {
                if (out.size() == maxLines) {
                    fault = {l->number, "the choice [" + block + "] carries out more than " + std::to_string(maxLines) +
                                            " lines"};
                    return false;
                }
                bytes += l->text.size() + 2;
                if (bytes > kChoiceBytesMax) {
                    fault = {l->number, "the choice [" + block + "] carries out more than " +
                                            std::to_string(kChoiceBytesMax) + " bytes"};
                    return false;
                }
                // The line keeps its number in the file, also when it came through an INCLUDE.
                out.push_back(*l);
                continue;
            }
            // The line and byte limits do not cover blocks that hold nothing but INCLUDEs. If each
            // block includes the next one twice, there is no cycle, yet the count doubles at every
            // level and passes 10000 at the thirteenth. INCLUDEs of absent blocks count as well.
            if (++includes > kIncludesFollowed) {
                fault = {l->number, "the choice [" + block + "] follows more than " + std::to_string(kIncludesFollowed) +
                                        " INCLUDEs"};
                return false;
            }
            const std::string name(Trim(d.value));
            if (name.empty()) {
                warnings.push_back({l->number, "INCLUDE names no block; DOS skips it"});
                continue;
            }
            if (!HasBlock(file, name)) {
                warnings.push_back({l->number, "INCLUDE names block [" + name + "], which the file lacks; DOS skips it"});
                continue;
            }
            const std::string upper = UpperAscii(name);
            if (including.count(upper)) {
                fault = {l->number, "INCLUDE of [" + name + "] includes it again (a cycle)"};
                return false;
            }
            including.insert(upper);
            stack.push_back({{&BlocksNamed(file, name)}, upper});
        }
    }
    return true;
}

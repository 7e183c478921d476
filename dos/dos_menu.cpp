#include "dos/dos_menu.h"

#include <algorithm>
#include <cctype>

#include "dos/dos_text.h"

namespace {

bool IsMenuDirective(const std::string& key) {
    return key == "MENUITEM" || key == "SUBMENU" || key == "MENUDEFAULT" || key == "MENUCOLOR" || key == "NUMLOCK";
}

// "BLOCK[,TEXT]": the block name and the text (blanks cut; empty if none).
void SplitItem(std::string_view value, std::string& block, std::string& text) {
    const size_t comma = value.find(',');
    block = std::string(Trim(value.substr(0, comma)));
    text = comma == std::string_view::npos ? std::string() : std::string(Trim(value.substr(comma + 1)));
}

bool BlockExists(const BlockFile& file, std::string_view name) {
    return std::any_of(file.blocks.begin(), file.blocks.end(),
                       [&](const ConfigBlock& b) { return SameName(b.name, name); });
}

struct MenuWalk {
    const BlockFile& file;
    std::vector<MenuChoice>& choices;
    MenuFault& fault;
    std::vector<std::string> open;   // the menus being walked, outermost first

    bool fail(int line, std::string message) {
        fault = {line, std::move(message)};
        return false;
    }

    bool walk(const std::string& menu) {
        open.push_back(UpperAscii(menu));
        for (const ConfigBlock& b : file.blocks) {
            if (!SameName(b.name, menu)) continue;
            for (const NumberedLine& l : b.lines) {
                const Directive d = ParseDirective(l.text);
                if (d.key != "MENUITEM" && d.key != "SUBMENU") continue;
                std::string block, text;
                SplitItem(d.value, block, text);
                if (block.empty()) return fail(l.number, d.key + " names no block");
                if (!BlockExists(file, block)) return fail(l.number, d.key + " names block [" + block + "], which the file lacks");
                if (d.key == "MENUITEM") {
                    choices.push_back({block, text.empty() ? block : text, l.number});
                    continue;
                }
                if (std::find(open.begin(), open.end(), UpperAscii(block)) != open.end())
                    return fail(l.number, "SUBMENU opens menu [" + block + "] inside itself");
                if (!walk(block)) return false;
            }
        }
        open.pop_back();
        return true;
    }
};

struct LineCollector {
    const BlockFile& file;
    NumberedLines& out;
    MenuFault& fault;
    std::vector<std::string> including;   // blocks being included, outermost first

    bool fail(int line, std::string message) {
        fault = {line, std::move(message)};
        return false;
    }

    bool add(const NumberedLines& lines) {
        for (const NumberedLine& l : lines) {
            const Directive d = ParseDirective(l.text);
            if (IsMenuDirective(d.key)) continue;
            if (d.key != "INCLUDE") {
                out.push_back(l);
                continue;
            }
            const std::string name(Trim(d.value));
            if (name.empty()) return fail(l.number, "INCLUDE names no block");
            if (!BlockExists(file, name)) return fail(l.number, "INCLUDE names block [" + name + "], which the file lacks");
            if (std::find(including.begin(), including.end(), UpperAscii(name)) != including.end())
                return fail(l.number, "INCLUDE of [" + name + "] includes it again (a cycle)");
            if (!include(name)) return false;
        }
        return true;
    }

    bool include(const std::string& name) {
        including.push_back(UpperAscii(name));
        for (const ConfigBlock& b : file.blocks)
            if (SameName(b.name, name) && !add(b.lines)) return false;
        including.pop_back();
        return true;
    }
};

}  // namespace

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool SameName(std::string_view a, std::string_view b) { return UpperAscii(a) == UpperAscii(b); }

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

std::string BlockHeaderName(std::string_view line) {
    line = TrimLeft(line);
    if (line.empty() || line.front() != '[') return {};
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return {};
    return std::string(Trim(line.substr(1, close - 1)));
}

BlockFile SplitBlocks(const NumberedLines& lines) {
    BlockFile file;
    for (const NumberedLine& l : lines) {
        std::string name = BlockHeaderName(l.text);
        if (!name.empty()) {
            file.blocks.push_back({std::move(name), l.number, {}});
            continue;
        }
        (file.blocks.empty() ? file.before : file.blocks.back().lines).push_back(l);
    }
    return file;
}

bool HasMenu(const BlockFile& file) { return BlockExists(file, "MENU"); }

Directive ParseDirective(std::string_view line) {
    Directive d;
    std::string_view s = TrimLeft(line);
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (i == 0) return d;
    d.key = UpperAscii(s.substr(0, i));
    if (i < s.size() && s[i] == '?') ++i;
    s.remove_prefix(i);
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
    return line.size() == 3 || !std::isalnum(static_cast<unsigned char>(line[3]));
}

bool MenuChoices(const BlockFile& file, std::vector<MenuChoice>& choices, MenuFault& fault) {
    choices.clear();
    if (!HasMenu(file)) {
        fault = {0, "no [MENU] block: not a menu CONFIG.SYS"};
        return false;
    }
    MenuWalk walk{file, choices, fault, {}};
    if (!walk.walk("MENU")) return false;
    if (choices.empty()) {
        fault = {0, "the menu offers no MENUITEM"};
        return false;
    }
    return true;
}

bool ChoiceLines(const BlockFile& file, const std::string& block, NumberedLines& out, MenuFault& fault) {
    out.clear();
    LineCollector collect{file, out, fault, {UpperAscii(block)}};
    if (!collect.add(file.before)) return false;
    for (const ConfigBlock& b : file.blocks) {
        if (SameName(b.name, "COMMON")) {
            collect.including = {"COMMON"};
            if (!collect.add(b.lines)) return false;
        } else if (SameName(b.name, block)) {
            collect.including = {UpperAscii(block)};
            if (!collect.add(b.lines)) return false;
        }
    }
    return true;
}

/*
 * Answers by plain recursion over a menu file cut into named blocks: one walk follows INCLUDE
 * lines to collect what a choice carries out, another follows SUBMENU lines to collect the names
 * offered. Both start from Blocks, whose first entry is nameless and holds the lines above the
 * first header, and both read a line through Key. Names are compared in capitals, so headers are
 * stored that way and each lookup raises its own side. The batch file runner is separate and steps
 * through its lines with a movable index. Nothing is kept between calls, and fixed depths and step
 * counts end circles.
 */
#include "tests/dos/dos_model.h"

#include <algorithm>
#include <cctype>

namespace model {

namespace {

std::string Upper(std::string s) {
    // The cast matters for bytes above 0x7F, such as box-drawing characters: where char is signed
    // they would be negative, and toupper is undefined for those.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    // Needed for a line of blanks only, where there is no first character to cut from.
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "[NAME]" -> NAME in capitals; "" for other lines.
std::string Header(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[' || t.find(']') == std::string::npos) return "";
    // "  [ Common ]  " becomes COMMON. Text after the bracket is ignored, and "[]" gives an empty
    // name, so Blocks treats it as an ordinary line.
    return Upper(Trim(t.substr(1, t.find(']') - 1)));
}

// The directive's name in capitals ("" for none) and what follows its '='.
std::string Key(const std::string& line, std::string* value = nullptr) {
    const std::string t = Trim(line);
    size_t i = 0;
    while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    std::string key = Upper(t.substr(0, i));
    size_t at = i;
    while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '?')) ++at;
    // Takes one '=' at most, and only directly after the name, blanks or '?'. "INCLUDE = Mouse"
    // gives the value "Mouse", but "SET PATH=C:\DOS" keeps "PATH=C:\DOS", as the P stops the
    // skipping first.
    if (at < t.size() && t[at] == '=') ++at;
    if (value) *value = Trim(t.substr(at));
    return key;
}

// NUMLOCK is missing here on purpose of the rule: in a chosen block it is carried out like any
// line, and Dos6Carried deals with the one in the menu.
bool IsMenuLine(const std::string& key) {
    return key == "MENUITEM" || key == "SUBMENU" || key == "MENUDEFAULT" || key == "MENUCOLOR";
}

struct Block {
    std::string name;
    Lines lines;
};

// Blocks of the same name stay separate entries in file order, because each one's lines are
// carried out where it stands. The list is never empty, so back() is valid from the first line on.
std::vector<Block> Blocks(const Lines& file) {
    std::vector<Block> blocks{{"", {}}};   // the lines above the first header
    for (const std::string& l : file) {
        const std::string h = Header(l);
        if (!h.empty())
            blocks.push_back({h, {}});
        else
            blocks.back().lines.push_back(l);
    }
    return blocks;
}

void Carry(const std::vector<Block>& blocks, const Lines& lines, Lines& out, int depth) {
    for (const std::string& l : lines) {
        std::string value;
        const std::string key = Key(l, &value);
        if (IsMenuLine(key)) continue;
        if (key != "INCLUDE") {
            out.push_back(l);
            continue;
        }
        // Ends INCLUDE circles. At depth 21 further INCLUDEs are dropped while plain lines are
        // still carried, so a cycle gives a finite but cut-off list.
        if (depth > 20) continue;
        for (const Block& b : blocks)
            if (b.name == Upper(value)) Carry(blocks, b.lines, out, depth + 1);
    }
}

// `menu` has to come in capitals, as it is compared with the stored names unchanged.
void Offer(const std::vector<Block>& blocks, const std::string& menu, Lines& out, int depth) {
    auto exists = [&](const std::string& n) {
        // Starts at the second entry to leave out the nameless one. Otherwise an item with an
        // empty name would match it and be offered.
        return std::any_of(blocks.begin() + 1, blocks.end(), [&](const Block& b) { return b.name == Upper(n); });
    };
    for (const Block& b : blocks) {
        if (b.name != menu) continue;
        for (const std::string& l : b.lines) {
            std::string value;
            const std::string key = Key(l, &value);
            // "GAMES, Text" gives GAMES. Without a comma find returns npos, and substr then takes
            // the whole value.
            const std::string name = Trim(value.substr(0, value.find(',')));
            if ((key != "MENUITEM" && key != "SUBMENU") || !exists(name)) continue;
            if (key == "MENUITEM")
                out.push_back(Upper(name));
            else if (depth < 10)
                Offer(blocks, Upper(name), out, depth + 1);
        }
    }
}

}  // namespace

Lines Dos6Carried(const Lines& file, const std::string& block) {
    const std::vector<Block> blocks = Blocks(file);
    // Blocks used as menus give no lines, even when their name is the chosen one. Any SUBMENU line
    // in the file puts its target on this list, wherever the line stands.
    Lines menus = {"MENU"};
    for (const Block& b : blocks)
        for (const std::string& l : b.lines) {
            std::string value;
            if (Key(l, &value) == "SUBMENU") menus.push_back(Upper(Trim(value.substr(0, value.find(',')))));
        }
    Lines out;
    for (const Block& b : blocks)
        if (b.name == "MENU")
            for (const std::string& l : b.lines)
                if (Key(l) == "NUMLOCK") out.push_back(l);
    for (const Block& b : blocks) {
        if (std::find(menus.begin(), menus.end(), b.name) != menus.end()) continue;
        // One condition for all three kinds, so a block is carried once where it stands, even if
        // COMMON itself is the choice.
        if (b.name.empty() || b.name == "COMMON" || b.name == Upper(block)) Carry(blocks, b.lines, out, 0);
    }
    return out;
}

Lines Dos6Choices(const Lines& file) {
    Lines out;
    Offer(Blocks(file), "MENU", out, 0);
    return out;
}

Lines BatchRun(const Lines& batch, const std::string& start, size_t limit) {
    std::string config = start;
    // Labels count by their first eight characters in capitals, so :LONGLABEL1 and :longlabel2 are
    // both LONGLABE. Find cuts its target the same way and takes the first match from the top.
    auto label = [](const std::string& l) {
        const std::string t = Trim(l);
        if (t.empty() || t[0] != ':') return std::string();
        const std::string name = t.substr(1, t.find_first_of(" \t", 1) - 1);
        return Upper(name.substr(0, 8));
    };
    auto find = [&](std::string target) -> size_t {
        if (!target.empty() && target[0] == ':') target.erase(0, 1);
        target = Upper(target.substr(0, std::min<size_t>(8, target.find_first_of(" \t"))));
        for (size_t i = 0; i < batch.size(); ++i)
            if (!label(batch[i]).empty() && label(batch[i]) == target) return i;
        return batch.size();   // Label not found: the batch file ends
    };
    auto expand = [&](std::string s) {
        for (size_t at; (at = Upper(s).find("%CONFIG%")) != std::string::npos;) s.replace(at, 8, config);
        return s;
    };
    Lines out;
    size_t steps = 0;
    // The step count ends loops that carry out nothing, such as a GOTO back to its own label,
    // which the line limit would never stop.
    for (size_t i = 0; i < batch.size() && out.size() < limit && ++steps < 20 * limit;) {
        std::string l = Trim(batch[i]);
        // Moved on before the line is handled, so that a GOTO below can simply set the index anew.
        ++i;
        if (l.empty() || l[0] == ':') continue;
        while (!l.empty() && l[0] == '@') l = Trim(l.substr(1));
        // IF [NOT] "A"=="B" COMMAND, on CONFIG only; other IFs taken as true.
        bool run = true;
        // A loop, since IFs can be chained: each turn strips one condition, and `run` stays true
        // only if all of them hold.
        while (Upper(l.substr(0, 3)) == "IF ") {
            std::string rest = Trim(l.substr(3));
            bool negate = false;
            if (Upper(rest.substr(0, 4)) == "NOT ") {
                negate = true;
                rest = Trim(rest.substr(4));
            }
            const size_t eq = rest.find("==");
            if (eq == std::string::npos || Upper(rest.substr(0, eq)).find("%CONFIG%") == std::string::npos) {
                // IF ERRORLEVEL n / IF EXIST x: taken as true, the command after its operand
                const size_t sp = rest.find(' ');
                // For "ERRORLEVEL 1 goto X" this finds the blank after the 1, which leaves "goto
                // X" as the command.
                const size_t sp2 = sp == std::string::npos ? sp : rest.find(' ', rest.find_first_not_of(' ', sp));
                l = sp2 == std::string::npos ? "" : Trim(rest.substr(sp2));
                continue;
            }
            // Blanks may stand around the "==".
            const size_t from = std::min(rest.size(), rest.find_first_not_of(" \t", eq + 2));
            const size_t end = rest.find_first_of(" \t", from);
            // The quotes stay on both sides: with CONFIG set to 2, "%CONFIG%" becomes "2" with its
            // quotes and equals the right side as written. Letter case counts here.
            const std::string left = expand(Trim(rest.substr(0, eq))), right = rest.substr(from, end - from);
            run = run && ((left == right) != negate);
            l = end == std::string::npos ? "" : Trim(rest.substr(end));
        }
        if (!run || l.empty()) continue;
        const std::string word = Upper(l.substr(0, l.find_first_of(" \t")));
        if (word == "GOTO") {
            i = find(expand(Trim(l.substr(4))));
            if (i < batch.size()) ++i;
            continue;
        }
        // Later %CONFIG% tests and GOTOs see the new value. The SET line itself is still listed
        // below.
        if (word == "SET" && Upper(Trim(l.substr(3))).rfind("CONFIG=", 0) == 0)
            config = Trim(l.substr(3)).substr(7);
        out.push_back(expand(l));
    }
    return out;
}

}  // namespace model

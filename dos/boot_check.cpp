#include "dos/boot_check.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "dos/batch_lines.h"
#include "dos/dos_menu.h"
#include "dos/dos_text.h"
#include "dos/freedos_menu.h"

namespace {

constexpr size_t kCommandLineMax = 127;
constexpr size_t kChoicesChecked = 100;   // distinct choices of a menu checked

const std::set<std::string> kDirectives = {
    "BREAK",   "BUFFERS",  "COUNTRY",  "DEVICE",  "DEVICEHIGH", "DOS",         "DRIVPARM", "FCBS",
    "FILES",   "INCLUDE",  "INSTALL",  "LASTDRIVE", "MENUCOLOR", "MENUDEFAULT", "MENUITEM", "NUMLOCK",
    "REM",     "SET",      "SHELL",    "STACKS",  "SUBMENU",    "SWITCHES"};

// FreeDOS's own directives (its DEVICEHIGH and SWITCHES are DOS 6's too);
// its menu lines never reach the check.
const std::set<std::string> kFreedosDirectives = {
    "BUFFERSHIGH", "DOSDATA",   "ECHO",          "EECHO",   "FILESHIGH", "IDLEHALT", "INSTALLHIGH",
    "KEYBUF",      "LASTDRIVEHIGH", "SCREEN",    "SHELLHIGH", "STACKSHIGH", "SWITCHAR", "VERSION"};

// What FreeDOS's directives stand for where DOS 6 has one that acts alike.
std::string Dos6Equivalent(const std::string& key) {
    if (key == "SHELLHIGH") return "SHELL";
    if (key == "INSTALLHIGH") return "INSTALL";
    if (key == "BUFFERSHIGH" || key == "FILESHIGH" || key == "STACKSHIGH" || key == "LASTDRIVEHIGH")
        return key.substr(0, key.size() - 4);
    return key;
}

// The first word of `text` after blanks, up to a blank or a switch.
std::string FirstWord(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end]) && (end == at || text[end] != '/')) ++end;
    return std::string(text.substr(at, end - at));
}

// `text` after leading switches ("/L:1,12048 /S") and DOS 5's "SIZE=hex".
std::string_view AfterSwitches(std::string_view text) {
    for (;;) {
        size_t at = 0;
        while (at < text.size() && IsBlank(text[at])) ++at;
        text.remove_prefix(at);
        const bool sized = text.size() > 5 && UpperAscii(text.substr(0, 5)) == "SIZE=";
        if (text.empty() || (text.front() != '/' && !sized)) return text;
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        text.remove_prefix(end);
    }
}

std::string LastComponent(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return UpperAscii(cut == std::string::npos ? path : path.substr(cut + 1));
}

struct Checker {
    std::string file;
    const DriveProbe& probe;
    std::vector<Finding> found;
    DosDialect dialect = DosDialect::Dos6;

    void fault(int line, std::string message) { found.push_back({file, line, std::move(message), false}); }
    void note(int line, std::string message) { found.push_back({file, line, std::move(message), true}); }

    // The DOS path on C: a name stands for (relative names from the root, as
    // at start-up); false when it cannot be checked (noted where it matters).
    bool OnDriveC(int line, const std::string& name, std::string& path) {
        if (name.find('%') != std::string::npos) return false;
        if (name.size() >= 2 && name[1] == ':') {
            if (name[0] != 'C' && name[0] != 'c') {
                note(line, name + ": on drive " + std::string(1, static_cast<char>(std::toupper(name[0]))) +
                               ":, not checked");
                return false;
            }
            path = name.substr(2);
        } else {
            path = name;
        }
        if (path.empty() || path.front() != '\\') path = "\\" + path;
        path = "C:" + path;
        return true;
    }

    void needFile(int line, const std::string& name, const char* what) {
        std::string path;
        if (name.empty() || !OnDriveC(line, name, path)) return;
        if (name.find_first_of("*?") != std::string::npos) {
            fault(line, name + ": a " + std::string(what) + " cannot be a wildcard");
            return;
        }
        if (!probe.fileExists(path)) fault(line, name + ": no such " + std::string(what) + " on the drive");
    }

    // A program run by a path: a name without extension is tried as .COM,
    // .EXE and .BAT, as DOS tries it.
    void needProgram(int line, const std::string& name) {
        std::string path;
        if (!OnDriveC(line, name, path) || name.find_first_of("*?") != std::string::npos) return;
        if (LastComponent(path).find('.') != std::string::npos) {
            if (!probe.fileExists(path)) fault(line, name + ": no such program on the drive");
            return;
        }
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            if (probe.fileExists(path + ext)) return;
        fault(line, name + ": no such program on the drive (tried .COM, .EXE and .BAT)");
    }

    void needFolders(int line, std::string_view list) {
        size_t at = 0;
        while (at <= list.size()) {
            size_t end = list.find(';', at);
            if (end == std::string_view::npos) end = list.size();
            const std::string folder(Trim(list.substr(at, end - at)));
            at = end + 1;
            std::string path;
            if (folder.empty() || !OnDriveC(line, folder, path)) continue;
            if (path.size() > 3 && path.back() == '\\') path.pop_back();
            if (!probe.folderExists(path)) fault(line, "PATH folder " + folder + " does not exist");
        }
    }
};

struct MemoryLines {
    int himem = 0, emm386 = 0, umbProvider = 0, dosHigh = 0, dosUmb = 0;
    std::string himemName = "HIMEM.SYS", emm386Name = "EMM386.EXE";   // as loaded
};

void CheckDriverLines(Checker& c, const NumberedLines& lines) {
    MemoryLines mem;
    int files = 0, buffers = 0;
    for (const NumberedLine& l : lines) {
        if (IsCommentLine(l.text) || !BlockHeaderName(l.text).empty()) continue;
        const bool freedos = c.dialect == DosDialect::Freedos;
        Directive d = freedos ? FreedosDirective(l.text) : ParseDirective(l.text);
        const bool ownFreedos = kFreedosDirectives.count(d.key) > 0;
        if (ownFreedos && !freedos) {
            c.note(l.number, d.key + " is FreeDOS's own directive, which DOS 6 does not know (check --freedos "
                                     "checks the file as FreeDOS reads it)");
            continue;
        }
        if (ownFreedos) d.key = Dos6Equivalent(d.key);
        const bool dos6Menu = d.key == "MENUITEM" || d.key == "SUBMENU" || d.key == "INCLUDE";
        if (!ownFreedos && (d.key.empty() || !kDirectives.count(d.key) || (freedos && dos6Menu))) {
            c.fault(l.number, std::string(freedos ? "FreeDOS" : "DOS 6") + " knows no directive " +
                                  (d.key.empty() ? "'" + l.text + "'" : d.key));
            continue;
        }
        if (d.key == "DEVICE" || d.key == "DEVICEHIGH" || d.key == "INSTALL" || d.key == "SHELL") {
            const std::string_view rest = d.key == "DEVICEHIGH" ? AfterSwitches(d.value) : std::string_view(d.value);
            const std::string name = FirstWord(rest);
            c.needFile(l.number, name, d.key == "SHELL" ? "command interpreter" : d.key == "INSTALL" ? "program" : "driver");
            if (d.key == "INSTALL" || d.key == "SHELL") continue;
            const std::string base = LastComponent(name);
            if ((base == "HIMEM.SYS" || base == "HIMEMX.EXE" || base == "JEMMEX.EXE") && !mem.himem) {
                mem.himem = l.number;
                mem.himemName = base;
            }
            if ((base == "JEMMEX.EXE" || base == "JEMM386.EXE") && !mem.umbProvider) mem.umbProvider = l.number;
            if (base == "EMM386.EXE" || base == "JEMM386.EXE") {
                if (!mem.emm386) {
                    mem.emm386 = l.number;
                    mem.emm386Name = base;
                }
                std::string_view args = rest.substr(std::min(rest.size(), rest.find(name) + name.size()));
                for (LineSpan w = NextWord(args, 0); w.found; w = NextWord(args, w.at + w.length)) {
                    const std::string word = UpperAscii(w.in(args));
                    if (word == "RAM" || word == "NOEMS" || word.rfind("RAM=", 0) == 0) mem.umbProvider = l.number;
                }
            }
        } else if (d.key == "DOS") {
            for (LineSpan w = NextWord(d.value, 0); w.found; w = NextWord(d.value, w.at + w.length)) {
                const std::string word = UpperAscii(w.in(d.value));
                if (word == "HIGH" && !mem.dosHigh) mem.dosHigh = l.number;
                if (word == "UMB" && !mem.dosUmb) mem.dosUmb = l.number;
            }
        } else if (d.key == "FILES" || d.key == "BUFFERS") {
            int& first = d.key == "FILES" ? files : buffers;
            if (first)
                c.fault(l.number, d.key + "= again (first on line " + std::to_string(first) + "); DOS takes the last one");
            else
                first = l.number;
        }
    }
    if (mem.dosHigh && !mem.himem) c.fault(mem.dosHigh, "DOS=HIGH, but no HIMEM.SYS is loaded");
    if (mem.dosUmb && !mem.umbProvider)
        c.fault(mem.dosUmb, "DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)");
    if (mem.emm386 && (!mem.himem || mem.himem > mem.emm386))
        c.fault(mem.emm386, mem.himem ? mem.emm386Name + " is loaded before " + mem.himemName + " (line " +
                                            std::to_string(mem.himem) + ")"
                                      : mem.emm386Name + " is loaded without HIMEM.SYS");
}

void SortUnique(std::vector<Finding>& found) {
    auto key = [](const Finding& f) { return std::tie(f.line, f.note, f.message); };
    std::stable_sort(found.begin(), found.end(), [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
    found.erase(std::unique(found.begin(), found.end(), [&](const Finding& a, const Finding& b) { return key(a) == key(b); }),
                found.end());
}

}  // namespace

std::vector<Finding> CheckDriverFile(const std::string& file, const std::vector<std::string>& lines,
                                     const DriveProbe& probe, DosDialect dialect) {
    Checker c{file, probe, {}, dialect};
    if (dialect == DosDialect::Freedos) {
        // Choice by choice; a file without choice digits as a whole.
        std::string digits = FreedosChoiceDigits(lines);
        if (digits.empty()) digits = "1";
        for (const char d : digits) CheckDriverLines(c, FreedosChoiceLines(lines, d));
        SortUnique(c.found);
        return c.found;
    }
    const NumberedLines numbered = NumberLines(lines);
    const BlockFile blocks = SplitBlocks(numbered);
    if (!HasMenu(blocks)) {
        CheckDriverLines(c, numbered);
        SortUnique(c.found);
        return c.found;
    }
    MenuRead read;
    MenuFault fault;
    if (!ReadMenu(blocks, kChoicesChecked, read, fault)) {
        c.fault(fault.line, fault.message);
        for (const MenuNotice& w : read.warnings) (w.error ? c.fault(w.line, w.message) : c.note(w.line, w.message));
        SortUnique(c.found);
        return c.found;
    }
    std::vector<MenuNotice> warnings = read.warnings;
    std::set<std::string> checked;
    const size_t maxLines = 4 * lines.size() + 150;
    for (const MenuChoice& choice : read.choices) {
        if (!checked.insert(UpperAscii(choice.block)).second) continue;
        NumberedLines carried;
        if (!ChoiceLines(blocks, choice.block, maxLines, carried, warnings, fault))
            c.fault(fault.line, fault.message);
        else
            CheckDriverLines(c, carried);
    }
    if (read.overLimit)
        c.note(0, "the menu offers more than " + std::to_string(kChoicesChecked) + " choices; the first " +
                      std::to_string(kChoicesChecked) + " are checked");
    for (const MenuNotice& w : warnings) (w.error ? c.fault(w.line, w.message) : c.note(w.line, w.message));
    SortUnique(c.found);
    return c.found;
}

std::vector<Finding> CheckBatchFile(const std::string& file, const std::vector<std::string>& lines,
                                    const DriveProbe& probe) {
    Checker c{file, probe, {}};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i + 1);
        if (line.size() > kCommandLineMax)
            c.fault(number, "the line has " + std::to_string(line.size()) + " characters; DOS reads " +
                                std::to_string(kCommandLineMax));
        LineSpan w = CommandWord(line);
        if (!w.found) continue;
        std::string word = UpperAscii(w.in(line));
        if (word == "REM") continue;
        if (word == "SET") {
            const LineSpan name = NextWord(line, w.at + w.length);
            if (!name.found || UpperAscii(name.in(line)) != "PATH") continue;
            w = name;
            word = "PATH";
        }
        if (word == "PATH") {
            std::string_view rest = std::string_view(line).substr(w.at + w.length);
            const size_t start = rest.find_first_not_of(" \t=");
            if (start != std::string_view::npos) c.needFolders(number, rest.substr(start));
            continue;
        }
        if (word == "CALL" || word == "LH" || word == "LOADHIGH") {
            const std::string_view rest = AfterSwitches(std::string_view(line).substr(w.at + w.length));
            const size_t at = static_cast<size_t>(rest.data() - line.data());
            w = NextWord(line, at);
            if (!w.found) continue;
        }
        const std::string name(w.in(line));
        if (name.find('\\') == std::string::npos && name.find(':') == std::string::npos) continue;
        if (name.size() == 2 && name[1] == ':') continue;   // a change of drive
        c.needProgram(number, name);
    }
    return c.found;
}

bool HasFaults(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return !f.note; });
}

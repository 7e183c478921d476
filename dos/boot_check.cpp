/*
 * Checks a driver file and a batch file against each other and against the drive. Choices turns
 * the driver file into one list of lines per menu choice; for each, CheckPair runs
 * CheckDriverLines and hands the resulting DriverFacts to CheckBatchLines, with the batch file
 * followed for that choice's CONFIG. The driver side has to come first, since the batch checks ask
 * what it provided: upper memory, CD names and LASTDRIVE. Findings gather in two Checkers, one a
 * file, which share a cache of file look-ups and drop repeats.
 */
#include "dos/boot_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "dos/batch_flow.h"
#include "dos/batch_lines.h"
#include "dos/dos_menu.h"
#include "dos/dos_text.h"
#include "dos/freedos_menu.h"

namespace {

constexpr size_t kCommandLineMax = 127;
constexpr size_t kChoicesChecked = 100;       // distinct choices of a menu checked
constexpr size_t kLinesChecked = 200000;      // lines carried out, over all choices
constexpr size_t kBytesChecked = 8 << 20;     // ... and their bytes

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

// Memory managers by file name: what each provides, and whether it needs
// an XMS driver loaded before it.
struct MemoryManager {
    const char* name;
    bool xms, umb, needsXms;
};
// Names are in capitals with their extension, as LastComponent gives them. EMM386.EXE has umb
// false here because it depends on the line's arguments, which CheckDriverLines reads.
constexpr MemoryManager kManagers[] = {
    {"HIMEM.SYS", true, false, false},   {"HIMEMX.EXE", true, false, false}, {"QEMM386.SYS", true, true, false},
    {"386MAX.SYS", true, true, false},   {"JEMMEX.EXE", true, true, false},  {"UMBPCI.SYS", false, true, false},
    {"JEMM386.EXE", false, true, true},  {"EMM386.EXE", false, false, true},
};

// The first word of `text` after blanks, up to a blank or a switch.
std::string FirstWord(std::string_view text) {
    // The end == at test lets a word start with '/', while a later '/' ends it: HIMEM.SYS/V gives
    // HIMEM.SYS. Blank text gives an empty string.
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end]) && (end == at || text[end] != '/')) ++end;
    return std::string(text.substr(at, end - at));
}

// `text` after leading switches ("/L:1,12048 /S") and DOS 5's "SIZE=hex".
std::string_view AfterSwitches(std::string_view text) {
    // Each pass drops blanks and then one switch, so the loop ends at the first other word or at
    // the end of the text. What is returned is a tail of the caller's own characters, not a copy;
    // CheckBatchLines counts on that to work out an offset.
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
    // A ':' counts as a cut too, so C:HIMEM.SYS gives HIMEM.SYS. The capitals let callers compare
    // with plain ==.
    const size_t cut = path.find_last_of("\\:");
    return UpperAscii(cut == std::string::npos ? path : path.substr(cut + 1));
}

// The path DOS opens for `path`: each name cut to 8 characters and its
// extension to 3, as DOS cuts longer ones without a word.
std::string ShortNames(const std::string& path) {
    // Works on one name between backslashes at a time: C:\DRIVERS\LONGDRIVER.SYSX becomes
    // C:\DRIVERS\LONGDRIV.SYS.
    std::string out;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(at, end - at);
        const size_t dot = name.find('.');
        if (name != "." && name != ".." && name.find(':') == std::string::npos)
            name = dot == std::string::npos ? name.substr(0, 8)
                                            : name.substr(0, std::min<size_t>(dot, 8)) + "." + name.substr(dot + 1, 3);
        out += name;
        if (end < path.size()) out += '\\';
        at = end + 1;
    }
    return out;
}

// The words of `args` in capitals.
std::vector<std::string> Words(std::string_view args) {
    std::vector<std::string> out;
    for (LineSpan w = NextWord(args, 0); w.found; w = NextWord(args, w.at + w.length)) out.push_back(UpperAscii(w.in(args)));
    return out;
}

// The values of a switch such as /D: among `args` ("/D:MSCD001" -> MSCD001).
std::vector<std::string> SwitchValues(std::string_view args, std::string_view name) {
    std::vector<std::string> out;
    const std::string upper = UpperAscii(args), key = "/" + std::string(name) + ":";
    // Takes each place the switch stands, so "/D:CD1 /D:CD2" gives both names, in capitals. A
    // switch with nothing after its colon adds no value.
    for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
        size_t end = at + key.size();
        while (end < upper.size() && !IsBlank(upper[end]) && upper[end] != '/') ++end;
        if (end > at + key.size()) out.push_back(upper.substr(at + key.size(), end - at - key.size()));
    }
    return out;
}

// One file's findings, with the drive asked once a name.
struct Checker {
    std::string file;
    const DriveProbe& probe;
    // Shared by both Checkers and owned by CheckPair, so a path named in both files is asked for
    // once; it has to outlive them.
    std::map<std::string, bool>& seen;
    DosDialect dialect = DosDialect::Dos6;
    std::vector<Finding> found;
    std::set<std::tuple<int, bool, std::string>> given;   // each finding kept once, however many choices give it

    void add(int line, std::string message, bool isNote) {
        // emplace puts its own copy of the message in the set, so the message can still be moved
        // into found. The same text on another line, or as a note instead of a fault, counts as a
        // new finding.
        if (given.emplace(line, isNote, message).second) found.push_back({file, line, std::move(message), isNote});
    }
    void fault(int line, std::string message) { add(line, std::move(message), false); }
    void note(int line, std::string message) { add(line, std::move(message), true); }

    bool exists(const std::string& path) {
        const auto it = seen.find(path);
        if (it != seen.end()) return it->second;
        // A missing file is remembered as well. The key is the path before ShortNames cuts it, so
        // two spellings of one short name are each asked once.
        return seen[path] = probe.fileExists(ShortNames(path));
    }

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
        // Anything not starting at the root is taken from it: both DOS\X.SYS and C:DOS\X.SYS
        // become C:\DOS\X.SYS, and a bare C: becomes C:\.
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
        if (!exists(path)) fault(line, name + ": no such " + std::string(what) + " on the drive");
    }

    // A program run by a path: a name without extension is tried as .COM,
    // .EXE and .BAT, as DOS tries it.
    void needProgram(int line, const std::string& name) {
        std::string path;
        if (!OnDriveC(line, name, path) || name.find_first_of("*?") != std::string::npos) return;
        if (LastComponent(path).find('.') != std::string::npos) {
            if (!exists(path)) fault(line, name + ": no such program on the drive");
            return;
        }
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            if (exists(path + ext)) return;
        fault(line, name + ": no such program on the drive (tried .COM, .EXE and .BAT)");
    }

    void needFolders(int line, std::string_view list) {
        size_t at = 0;
        while (at <= list.size()) {
            size_t end = list.find(';', at);
            if (end == std::string_view::npos) end = list.size();
            const std::string folder(Trim(list.substr(at, end - at)));
            // Moved on before the continue below, or an empty entry such as the one in
            // C:\DOS;;C:\BAT would be read for ever.
            at = end + 1;
            std::string path;
            if (folder.empty() || !OnDriveC(line, folder, path)) continue;
            if (path.size() > 3 && path.back() == '\\') path.pop_back();
            if (!probe.folderExists(ShortNames(path))) note(line, "PATH folder " + folder + " does not exist");
        }
    }
};

// What the driver side of a choice leaves for its batch file.
struct DriverFacts {
    bool upperMemory = false;               // something provides upper memory
    std::set<std::string> cdNames;          // /D: names that driver lines declare
    char lastDrive = 0;                     // LASTDRIVE's letter, 0 when not set
    int lastDriveLine = 0;
};

// MSCDEX's /D: names against the driver lines' and its /L: drive against
// LASTDRIVE.
void CheckMscdex(Checker& c, int line, std::string_view args, const DriverFacts& facts) {
    for (const std::string& cd : SwitchValues(args, "D"))
        if (!facts.cdNames.count(cd)) c.fault(line, "MSCDEX /D:" + cd + ": no driver line declares /D:" + cd);
    // LASTDRIVE's own letter may be used: with LASTDRIVE=F, /L:F passes and /L:G is a fault.
    // Without a LASTDRIVE letter nothing is compared.
    for (const std::string& letter : SwitchValues(args, "L"))
        if (facts.lastDrive && letter.size() == 1 && letter[0] > facts.lastDrive)
            c.fault(line, "MSCDEX /L:" + letter + ", but LASTDRIVE=" + std::string(1, facts.lastDrive) + " (line " +
                              std::to_string(facts.lastDriveLine) + ")");
}

bool IsMscdex(const std::string& name) {
    const std::string base = LastComponent(name);
    return base == "MSCDEX" || base == "MSCDEX.EXE";
}

// The driver lines of one choice, in the order DOS carries them out.
DriverFacts CheckDriverLines(Checker& c, const NumberedLines& lines) {
    DriverFacts facts;
    const NumberedLine* xms = nullptr;      // the first XMS driver
    std::string xmsName;
    std::vector<std::pair<const NumberedLine*, std::string>> needXms;   // in order, with the XMS driver seen then
    int dosHigh = 0, dosUmb = 0, files = 0, buffers = 0;
    std::vector<std::pair<int, std::string>> installs;   // MSCDEX by INSTALL=, with its arguments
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
        // From here on the key is DOS 6's name, so SHELLHIGH goes the way of SHELL below.
        // ownFreedos was worked out before and still spares keys such as IDLEHALT the test against
        // kDirectives.
        if (ownFreedos) d.key = Dos6Equivalent(d.key);
        const bool dos6Menu = d.key == "MENUITEM" || d.key == "SUBMENU" || d.key == "INCLUDE";
        // Three cases end here: no key, a key kDirectives lacks, and DOS 6's MENUITEM, SUBMENU or
        // INCLUDE in a file read as FreeDOS. The message adds a hint when the line looks like
        // FreeDOS's own syntax.
        if (!ownFreedos && (d.key.empty() || !kDirectives.count(d.key) || (freedos && dos6Menu))) {
            const bool prefixed = !freedos && !SplitChoicePrefix(l.text).digits.empty();
            const std::string_view text = TrimLeft(l.text);
            const bool marked = !freedos && !prefixed && !text.empty() && (text[0] == '!' || text[0] == '?');
            c.fault(l.number, std::string(freedos ? "FreeDOS" : "DOS 6") + " knows no directive " +
                                  (d.key.empty() ? "'" + l.text + "'" : d.key) +
                                  (prefixed ? " (a FreeDOS choice prefix: check --freedos reads it as FreeDOS does)"
                                   : marked ? " (FreeDOS's ! or ?: check --freedos reads it as FreeDOS does)"
                                            : ""));
            continue;
        }
        if (d.key == "DEVICE" || d.key == "DEVICEHIGH" || d.key == "INSTALL" || d.key == "SHELL") {
            const std::string_view rest = d.key == "DEVICEHIGH" ? AfterSwitches(d.value) : std::string_view(d.value);
            const std::string name = FirstWord(rest);
            c.needFile(l.number, name, d.key == "SHELL" ? "command interpreter" : d.key == "INSTALL" ? "program" : "driver");
            // INSTALL lines run once every driver is loaded.
            if (d.key == "INSTALL" && IsMscdex(name))
                installs.push_back({l.number, std::string(rest.substr(std::min(rest.size(), rest.find(name) + name.size())))});
            if (d.key == "INSTALL" || d.key == "SHELL") continue;
            const std::string base = LastComponent(name);
            // name was cut from rest, so the find succeeds and args is what follows it; an empty
            // name is found at 0 and leaves all of rest.
            const std::string_view args = rest.substr(std::min(rest.size(), rest.find(name) + name.size()));
            // upperMemory holds what the lines above gave, as this line's own manager is looked up
            // further down. The order of the lines thus decides: DEVICEHIGH above the first
            // provider gets the note, below it none.
            if (d.key == "DEVICEHIGH" && !facts.upperMemory)
                c.note(l.number, "DEVICEHIGH with nothing before it that provides upper memory: DOS loads " + name + " low");
            for (const std::string& cd : SwitchValues(args, "D")) facts.cdNames.insert(cd);
            for (const std::string& prog : SwitchValues(args, "PROG")) c.needFile(l.number, prog, "driver");
            for (const MemoryManager& m : kManagers) {
                if (base != m.name) continue;
                const std::vector<std::string> words = Words(args);
                auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
                // NOUMB on the line takes away what the table promises. For EMM386.EXE the table
                // is set aside and upper memory counts only with RAM or NOEMS.
                bool umb = m.umb && !has("NOUMB");
                if (base == "EMM386.EXE")
                    umb = has("RAM") || has("NOEMS") ||
                          std::any_of(words.begin(), words.end(), [](const std::string& w) { return w.rfind("RAM=", 0) == 0; });
                // Keeps the XMS driver known at this line, empty when there is none yet; whether
                // one follows later is settled after the loop.
                if (m.needsXms) needXms.push_back({&l, xms ? xmsName : std::string()});
                if (m.xms && !xms) {
                    xms = &l;
                    xmsName = base;
                }
                facts.upperMemory = facts.upperMemory || umb;
            }
        } else if (d.key == "DOS") {
            for (const std::string& word : Words(d.value)) {
                if (word == "HIGH" && !dosHigh) dosHigh = l.number;
                if (word == "UMB" && !dosUmb) dosUmb = l.number;
            }
        } else if (d.key == "FILES" || d.key == "BUFFERS") {
            int& first = d.key == "FILES" ? files : buffers;
            if (first)
                c.note(l.number, d.key + "= again (first on line " + std::to_string(first) + "); DOS takes the last one");
            else
                first = l.number;
        } else if (d.key == "COUNTRY") {
            // second and third are the commas before the values they are named for. In
            // COUNTRY=049,,C:\DOS\COUNTRY.SYS the empty middle value does not matter; with fewer
            // than two commas there is no file to look for.
            const size_t second = d.value.find(',');
            const size_t third = second == std::string::npos ? second : d.value.find(',', second + 1);
            if (third != std::string::npos) c.needFile(l.number, FirstWord(d.value.substr(third + 1)), "country file");
        } else if (d.key == "LASTDRIVE") {
            // Values other than one letter are passed over and leave an earlier LASTDRIVE in
            // force; of several letters the last counts.
            const std::string_view v = Trim(d.value);
            if (v.size() == 1 && std::isalpha(static_cast<unsigned char>(v[0]))) {
                facts.lastDrive = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
                facts.lastDriveLine = l.number;
            }
        }
    }
    // Done after the loop because facts must be complete: a driver or LASTDRIVE line below the
    // INSTALL line counts as well.
    for (const auto& [line, args] : installs) CheckMscdex(c, line, args, facts);
    if (dosHigh && !xms)
        c.fault(dosHigh, "DOS=HIGH, but no XMS driver such as HIMEM.SYS is loaded (DOS says \"HMA not available\")");
    if (dosUmb && !facts.upperMemory)
        c.note(dosUmb, "DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)");
    for (const auto& [line, before] : needXms) {
        const std::string name = LastComponent(FirstWord(AfterSwitches(ParseDirective(line->text).value)));
        if (!before.empty()) continue;
        c.fault(line->number, xms ? name + " is loaded before " + xmsName + " (line " + std::to_string(xms->number) + ")"
                                  : name + " is loaded without an XMS driver such as HIMEM.SYS");
    }
    return facts;
}

// The operand of a leading IF EXIST (not IF NOT EXIST), or empty.
std::string ExistGuard(std::string_view line) {
    // CommandWord would step over the IF, so the words are read one by one from the first that is
    // not a blank or '@'. For @IF EXIST C:\M.COM C:\M the result is C:\M.COM; IF NOT EXIST stops
    // at NOT.
    const LineSpan first = NextWord(line, line.find_first_not_of(" \t@") == std::string_view::npos
                                              ? line.size()
                                              : line.find_first_not_of(" \t@"));
    if (!first.found || UpperAscii(first.in(line)) != "IF") return {};
    const LineSpan exist = NextWord(line, first.at + first.length);
    if (!exist.found || UpperAscii(exist.in(line)) != "EXIST") return {};
    const LineSpan operand = NextWord(line, exist.at + exist.length);
    return operand.found ? UpperAscii(operand.in(line)) : std::string();
}

// IF EXIST GUARD NAME runs NAME only when it is there: GUARD is NAME, or
// NAME without extension and GUARD one DOS would try for it.
bool GuardsItself(const std::string& guard, const std::string& name) {
    if (guard.empty()) return false;
    if (guard == name) return true;
    if (LastComponent(name).find('.') != std::string::npos) return false;
    return guard == name + ".COM" || guard == name + ".EXE" || guard == name + ".BAT";
}

// The batch lines that run for one choice.
void CheckBatchLines(Checker& c, const std::vector<std::string>& lines, const BatchFlow& flow, const DriverFacts& facts) {
    for (size_t i : flow.missingLabels) {
        const LineSpan target = GotoTarget(lines[i]);
        c.fault(static_cast<int>(i + 1), "GOTO " + (target.found ? std::string(target.in(lines[i])) : std::string()) +
                                             ": no such label (\"Label not found\" ends the batch file)");
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!flow.reached[i]) continue;
        const int number = static_cast<int>(i + 1);
        // With CONFIG=NET, CALL C:\%CONFIG%.BAT is checked as C:\NET.BAT. Where the value is not a
        // single known one the % stays, and OnDriveC then leaves the name alone.
        const std::string line = flow.config[i] ? PutConfig(lines[i], *flow.config[i]) : lines[i];
        // Comes before the test of acts, since a line is read even when its IF never holds, and
        // measures the line before %CONFIG% is replaced.
        if (lines[i].size() > kCommandLineMax)
            c.note(number, "the line has " + std::to_string(lines[i].size()) + " characters; DOS reads " +
                               std::to_string(kCommandLineMax));
        if (!flow.acts[i]) continue;
        LineSpan w = CommandWord(line);
        if (!w.found) continue;
        std::string word = UpperAscii(w.in(line));
        if (word == "REM") continue;
        if (word == "SET") {
            const LineSpan name = NextWord(line, w.at + w.length);
            if (!name.found || UpperAscii(name.in(line)) != "PATH") continue;
            // Makes SET PATH=... look like PATH ...: the list starts after w in both.
            w = name;
            word = "PATH";
        }
        if (word == "PATH") {
            std::string_view rest = std::string_view(line).substr(w.at + w.length);
            const size_t start = rest.find_first_not_of(" \t=");
            if (start != std::string_view::npos) c.needFolders(number, rest.substr(start));
            continue;
        }
        const bool high = word == "LH" || word == "LOADHIGH" || word == "386LOAD";
        if (word == "CALL" || high) {
            const std::string_view rest = AfterSwitches(std::string_view(line).substr(w.at + w.length));
            // rest is a tail of line, so the distance between the two data pointers is its offset:
            // in LH /L:1 C:\DOS\MOUSE it is 8. line must not be changed before this is taken.
            const size_t at = static_cast<size_t>(rest.data() - line.data());
            w = NextWord(line, at);
            if (!w.found) continue;
        }
        const std::string name(w.in(line));
        if (high && !facts.upperMemory)
            c.note(number, word + " with nothing that provides upper memory: DOS loads " + name + " low");
        // Stands before the test for a path, so that a bare MSCDEX has its switches checked too.
        if (IsMscdex(name)) CheckMscdex(c, number, std::string_view(line).substr(w.at + w.length), facts);
        // Without a path the name may be an internal command or a program found through PATH, so
        // no file is looked for.
        if (name.find('\\') == std::string::npos && name.find(':') == std::string::npos) continue;
        if (name.size() == 2 && name[1] == ':') continue;   // a change of drive
        if (GuardsItself(ExistGuard(line), UpperAscii(name))) continue;   // runs only if it is there
        c.needProgram(number, name);
    }
}

void SortUnique(std::vector<Finding>& found) {
    // Ties references to the fields, so nothing is copied: by line, then faults before notes, then
    // by message. The file is not part of the key, so findings of two files must not be mixed in
    // one call.
    auto key = [](const Finding& f) { return std::tie(f.line, f.note, f.message); };
    std::stable_sort(found.begin(), found.end(), [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
    found.erase(std::unique(found.begin(), found.end(), [&](const Finding& a, const Finding& b) { return key(a) == key(b); }),
                found.end());
}

// The choices of a driver file, each with the lines DOS carries out for it
// and the value CONFIG then has; a file without a menu is one choice with
// CONFIG unset, and a menu DOS cannot offer one of all its lines, CONFIG
// not known.
struct Choice {
    std::optional<std::string> config;
    NumberedLines lines;
};

std::vector<Choice> Choices(Checker& c, const std::vector<std::string>& lines) {
    if (c.dialect == DosDialect::Freedos) {
        // FreeDOS sets CONFIG to the chosen digit; a file without choice
        // digits is one choice.
        const std::string digits = FreedosChoiceDigits(lines);
        if (digits.empty()) return {{"", FreedosChoiceLines(lines, '1')}};
        std::vector<Choice> choices;
        for (const char d : digits) choices.push_back({std::string(1, d), FreedosChoiceLines(lines, d)});
        return choices;
    }
    const NumberedLines numbered = NumberLines(lines);
    const BlockFile blocks = SplitBlocks(numbered);
    if (!HasMenu(blocks)) return {{"", numbered}};
    MenuRead read;
    MenuFault fault;
    auto warn = [&](const std::vector<MenuNotice>& notices) {
        for (const MenuNotice& w : notices) (w.error ? c.fault(w.line, w.message) : c.note(w.line, w.message));
    };
    if (!ReadMenu(blocks, kChoicesChecked, read, fault)) {
        c.fault(fault.line, fault.message);
        warn(read.warnings);
        // The driver lines still get checked when the menu cannot be read; std::nullopt makes
        // FollowBatch treat CONFIG as not known.
        return {{std::nullopt, numbered}};
    }
    std::vector<MenuNotice> warnings = read.warnings;
    std::vector<Choice> choices;
    std::set<std::string> seen;
    size_t carried = 0, bytes = 0;
    for (const MenuChoice& choice : read.choices) {
        // Two menu entries may lead to one block; letter case aside, it is checked once.
        if (!seen.insert(UpperAscii(choice.block)).second) continue;
        Choice made{UpperAscii(choice.block), {}};
        if (!ChoiceLines(blocks, choice.block, 4 * lines.size() + 150, made.lines, warnings, fault)) {
            // A block that cannot be carried out costs only its own choice; the rest go on.
            c.fault(fault.line, fault.message);
            continue;
        }
        carried += made.lines.size();
        for (const NumberedLine& l : made.lines) bytes += l.text.size();
        if (carried > kLinesChecked || bytes > kBytesChecked) {
            c.note(0, "the menu's choices carry out more than " + std::to_string(kLinesChecked) + " lines or " +
                          std::to_string(kBytesChecked) + " bytes; the choices from [" + choice.block +
                          "] on are not checked");
            break;
        }
        choices.push_back(std::move(made));
    }
    if (read.overLimit)
        c.note(0, "the menu offers more than " + std::to_string(kChoicesChecked) + " choices; the first " +
                      std::to_string(kChoicesChecked) + " are checked");
    warn(warnings);
    return choices;
}

}  // namespace

std::vector<Finding> CheckPair(const StartupFile& driver, const StartupFile& batch, const DriveProbe& probe,
                               DosDialect dialect) {
    std::map<std::string, bool> seen;
    Checker d{driver.name, probe, seen, dialect, {}, {}};
    Checker b{batch.name, probe, seen, dialect, {}, {}};
    // The batch file is followed anew for each choice, because CONFIG can send its GOTOs elsewhere
    // and each choice leaves other facts.
    for (const Choice& choice : Choices(d, driver.lines)) {
        const DriverFacts facts = CheckDriverLines(d, choice.lines);
        CheckBatchLines(b, batch.lines, FollowBatch(batch.lines, choice.config), facts);
    }
    for (auto [c, file] : {std::pair{&d, &driver}, std::pair{&b, &batch}})
        if (file->textAfterMark)
            c->note(file->textAfterMark, "text after the end mark (1Ah), which DOS never reads");
    // Sorted apart, since the key knows no file; the driver's findings then come first in the
    // result.
    SortUnique(d.found);
    SortUnique(b.found);
    d.found.insert(d.found.end(), b.found.begin(), b.found.end());
    return d.found;
}

bool HasFaults(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return !f.note; });
}

int TextAfterEndMark(std::string_view bytes) {
    const size_t mark = bytes.find('\x1A');
    if (mark == std::string_view::npos) return 0;
    const std::string_view after = bytes.substr(mark + 1);
    // The length 6 is needed because the set ends in a zero byte, which would otherwise end the
    // string. Blanks, line ends, marks and zero bytes after the mark do not count as text and give
    // 0.
    if (after.find_first_not_of(std::string_view(" \t\r\n\x1A\0", 6)) == std::string_view::npos) return 0;
    int line = 1;
    // CR LF counts once, at the LF, and a CR alone counts too. The result is the mark's own line:
    // in "A", CR, LF, "B", mark, "X" it is 2.
    for (size_t i = 0; i < mark; ++i)
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= mark || bytes[i + 1] != '\n'))) ++line;
    return line;
}

/*
 * Converts between FreeDOS menu files, where digits and a '?' before a line name its choices, and
 * separate configurations with a driver file and a batch file each. For import, FreedosChoices
 * splits the driver file by digit and ImportFreedosMenu adds each choice's batch lines. For
 * export, ExportFreedosMenu merges the driver files under digit prefixes and joins the batch files
 * as labelled sections behind a dispatch on CONFIG. The two directions share fixed text: the batch
 * mark, the carrier remarks and the form of the dispatch. A change to one side must be made on the
 * other.
 */
#include "dos/freedos_menu.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "dos/batch_lines.h"
#include "dos/dos_text.h"
#include "dos/label_renames.h"

// ExportSections compares the first batch line with this text exactly. With other wording, batch
// files exported before would no longer be split into their sections on import.
const char* const kFreedosBatchMark = "@REM BOOT-DECK menu: CONFIG holds the chosen digit; each IF jumps to its section";

namespace {

constexpr size_t kMostChoices = 10;
constexpr size_t kTitleMax = 40;
// Names a choice that has no line of its own ("1?REM BOOT-DECK choice 1").
constexpr const char* kCarrierRemark = "REM BOOT-DECK choice ";
// The order of the menu, in which 0 is the tenth choice and not the first. Its length must equal
// kMostChoices, which FreedosDigit uses to index it.
constexpr const char* kChoiceOrder = "1234567890";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text of a MENU line after its keyword and one blank.
std::string_view MenuText(std::string_view text) {
    // Callers have checked that the key is MENU, so four characters are cut without looking at
    // them; the min covers a shorter text.
    text = TrimLeft(text);
    text.remove_prefix(std::min<size_t>(4, text.size()));
    if (!text.empty() && (IsBlank(text.front()) || text.front() == '=')) text.remove_prefix(1);
    return text;
}

// The digit a MENU text begins with ("1 - Games", "[2] Plain", "3) CD-ROM")
// and the text after its separator; 0 when it names none.
char MenuDigit(std::string_view text, std::string& rest) {
    text = TrimLeft(text);
    const bool bracket = !text.empty() && (text.front() == '[' || text.front() == '(');
    if (bracket) text.remove_prefix(1);
    if (text.empty() || !IsDigit(text.front())) return 0;
    const char digit = text.front();
    text.remove_prefix(1);
    // The digit must stand alone: "10 Games" and "2nd disk" name no choice, since the character
    // after the digit is neither blank nor separator.
    if (!text.empty() && !IsBlank(text.front()) && std::string_view("-.):]=").find(text.front()) == std::string_view::npos)
        return 0;
    // For "1 - Games" the text is now "- Games"; the '-' goes, and the trim leaves "Games". For
    // "[2] Plain" it is "] Plain", so the closing bracket is dropped as a separator. A caller must
    // not use rest after a result of 0, as it is left unset then.
    text = TrimLeft(text);
    if (!text.empty() && std::string_view("-.):]=").find(text.front()) != std::string_view::npos) text.remove_prefix(1);
    rest = Trim(text);
    return digit;
}

}  // namespace

ChoiceLine SplitChoicePrefix(std::string_view line) {
    const std::string_view s = TrimLeft(line);
    size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) ++i;
    // "12?DEVICE=X" gives digits "12" and text "DEVICE=X", a line for choices 1 and 2. A line
    // starting with '?' or with digits but no '?' comes back whole with empty digits, which
    // callers read as "for every choice".
    if (i == 0 || i >= s.size() || s[i] != '?') return {"", std::string(line)};
    return {std::string(s.substr(0, i)), std::string(s.substr(i + 1))};
}

Directive FreedosDirective(std::string_view text) {
    text = TrimLeft(text);
    while (!text.empty() && (text.front() == '!' || text.front() == '?')) text.remove_prefix(1);
    return ParseDirective(text);
}

bool IsFreedosMenuLine(std::string_view text) {
    const std::string key = FreedosDirective(text).key;
    return key == "MENU" || key == "MENUDEFAULT" || key == "MENUCOLOR";
}

std::string FreedosChoiceDigits(const std::vector<std::string>& lines) {
    std::set<char> named;
    for (const std::string& line : lines) {
        const ChoiceLine c = SplitChoicePrefix(line);
        named.insert(c.digits.begin(), c.digits.end());
        std::string rest;
        // Choice 0 may have no prefixed line, so a MENU line is enough to name it. The other
        // digits count only when a prefix holds them, and MergedDrivers relies on the same
        // difference.
        if (FreedosDirective(c.text).key == "MENU" && MenuDigit(MenuText(c.text), rest) == '0') named.insert('0');
    }
    std::string out;
    for (const char* d = kChoiceOrder; *d; ++d)
        if (named.count(*d)) out += *d;
    return out;
}

NumberedLines FreedosChoiceLines(const std::vector<std::string>& lines, char digit) {
    NumberedLines out;
    for (size_t i = 0; i < lines.size(); ++i) {
        ChoiceLine c = SplitChoicePrefix(lines[i]);
        // Unprefixed lines pass for any digit. What is kept has lost its prefix but still has its
        // line number in the whole file.
        if (!c.digits.empty() && c.digits.find(digit) == std::string::npos) continue;
        if (IsFreedosMenuLine(c.text)) continue;
        out.push_back({static_cast<int>(i + 1), std::move(c.text)});
    }
    return out;
}

std::string FreedosTitle(const std::vector<std::string>& lines, char digit) {
    for (const std::string& line : lines) {
        const ChoiceLine c = SplitChoicePrefix(line);
        if (FreedosDirective(c.text).key != "MENU") continue;
        std::string rest;
        // A MENU line with the digit but no text is passed over, so a later one can still give the
        // title; failing that, the title is "Choice 3" for digit 3.
        if (MenuDigit(MenuText(c.text), rest) != digit || rest.empty()) continue;
        rest = rest.substr(0, std::min(rest.size(), kTitleMax));
        // The cut at kTitleMax can fall just after a space, so trailing spaces are removed once
        // more.
        rest.erase(rest.find_last_not_of(' ') + 1);
        return rest;
    }
    return std::string("Choice ") + digit;
}

std::string ShellBatchPath(const NumberedLines& carried) {
    std::string path = "AUTOEXEC.BAT";
    for (const NumberedLine& l : carried) {
        const Directive d = FreedosDirective(l.text);
        if (d.key != "SHELL" && d.key != "SHELLHIGH") continue;
        // Each SHELL line starts afresh, so the last one decides: if it has no /P with a file, the
        // result is AUTOEXEC.BAT even when an earlier line named another.
        path = "AUTOEXEC.BAT";
        for (LineSpan w = NextWord(d.value, 0); w.found; w = NextWord(d.value, w.at + w.length)) {
            const std::string word(w.in(d.value));
            if (UpperAscii(word.substr(0, 2)) != "/P") continue;
            // "/P=FILE" (NextWord stops at '='), "/P:FILE" or "/PFILE"
            std::string name = word.substr(2);
            // In "/P=C:\FD.BAT" the word is just "/P" and the file is the next word. w moves on to
            // that word, so the loop continues after the file name instead of reading it as an
            // option.
            if (name.empty() && w.at + w.length < d.value.size() && d.value[w.at + w.length] == '=') {
                const LineSpan file = NextWord(d.value, w.at + w.length);
                if (file.found) name = std::string(file.in(d.value));
                w = file.found ? file : w;
            }
            if (!name.empty() && (name.front() == ':' || name.front() == '=')) name.erase(0, 1);
            // A bare /P keeps the path found so far.
            if (!name.empty()) path = name;
        }
    }
    return path;
}

// Accepts only a file in the root of C:, or one with no drive given: "c:\fdauto.bat" gives
// "FDAUTO.BAT", while "D:\X.BAT" and "C:\FD\X.BAT" are refused. A '%' is refused too, since the
// name would depend on a variable. name is set only on success.
bool RootBatchName(const std::string& path, std::string& name) {
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (rest[0] != 'C' && rest[0] != 'c') return false;
        rest.erase(0, 2);
    }
    if (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
    if (rest.empty() || rest.find_first_of("\\/:*?%") != std::string::npos || rest == "." || rest == "..") return false;
    name = UpperAscii(rest);
    return true;
}

bool FreedosChoices(const std::vector<std::string>& lines, std::vector<FreedosChoice>& choices, ImportFault& fault) {
    choices.clear();
    // First lines of each form, 0 while none is seen; line numbers start at 1, so 0 is free for
    // that.
    int firstPrefix = 0, firstHeader = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        if (!firstPrefix && !SplitChoicePrefix(lines[i]).digits.empty()) firstPrefix = number;
        if (!firstHeader && !BlockHeaderName(lines[i]).empty()) firstHeader = number;
    }
    if (firstPrefix && firstHeader) {
        const bool headerLater = firstHeader > firstPrefix;
        // The fault stands on the later of the two lines, where the second form first appears, and
        // its message names the earlier one.
        fault = {headerLater ? firstHeader : firstPrefix,
                 headerLater ? "a DOS 6 [block] header in a file of FreeDOS choice prefixes (the first on line " +
                                   std::to_string(firstPrefix) + "): the file mixes both forms"
                             : "a FreeDOS choice prefix in a file of DOS 6 [blocks] (the first on line " +
                                   std::to_string(firstHeader) + "): the file mixes both forms"};
        return false;
    }
    const std::string digits = FreedosChoiceDigits(lines);
    if (digits.empty()) {
        fault = {0, firstHeader ? "no choice: the file is a DOS 6 menu of [blocks], not FreeDOS's (without --freedos?)"
                                : "no choice: no line starts with choice digits and '?' (such as 1?DEVICE=...)"};
        return false;
    }
    for (const char d : digits) choices.push_back({d, FreedosTitle(lines, d), FreedosChoiceLines(lines, d)});

    // The menu's settings, kept in the configurations as the remarks a DOS 6
    // import keeps them in (the last MENUCOLOR and MENUDEFAULT act).
    std::string color, defaultRemark;
    char defaultDigit = 0;
    for (const std::string& line : lines) {
        const Directive d = FreedosDirective(SplitChoicePrefix(line).text);
        if (d.key == "MENUCOLOR" && !Trim(d.value).empty()) color = kMenuColorMark + std::string(Trim(d.value));
        if (d.key != "MENUDEFAULT") continue;
        const std::string value(Trim(d.value));
        // A MENUDEFAULT without a leading digit is passed over and leaves an earlier one in force.
        if (value.empty() || !IsDigit(value.front())) continue;
        defaultDigit = value.front();
        // The remark is started anew, so a timeout from an earlier MENUDEFAULT does not stay.
        // "2,10" gives digit 2 and the mark followed by ",10", the form CollectDrivers reads back.
        defaultRemark = kMenuDefaultMark;
        const size_t comma = value.find(',');
        if (comma != std::string::npos && !Trim(std::string_view(value).substr(comma + 1)).empty())
            defaultRemark += "," + std::string(Trim(std::string_view(value).substr(comma + 1)));
    }
    // The colour goes to every choice, the default remark only to the choice it names. Both carry
    // line number 0, as they are no lines of the file. Carrier remarks are dropped: an export adds
    // them only to make a digit exist, and kept ones would pile up as driver lines.
    for (FreedosChoice& c : choices) {
        NumberedLines kept;
        if (!color.empty()) kept.push_back({0, color});
        if (c.digit == defaultDigit) kept.push_back({0, defaultRemark});
        for (NumberedLine& l : c.driver)
            if (!StartsWith(TrimLeft(l.text), kCarrierRemark)) kept.push_back(std::move(l));
        c.driver = std::move(kept);
    }
    return true;
}

// Index 0 gives '1' and index 9 gives '0'. Past that the digits repeat, so ExportFreedosMenu
// refuses more than ten configurations before it asks.
char FreedosDigit(size_t index) { return kChoiceOrder[index % kMostChoices]; }

namespace {

// A label or GOTO target of a section.
struct LabelUse {
    // Index into the section's lines, counted from 0, unlike the numbers in faults.
    size_t line = 0;
    LineSpan span;
    std::string key;
};

struct Section {
    std::vector<LabelUse> uses;
    std::set<std::string> labels;    // keys of its label lines
    bool variableGoto = false;       // a GOTO %VAR% line
};

Section ScanSection(const std::vector<std::string>& lines) {
    Section s;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineSpan label = LabelName(lines[i]);
        if (label.found) {
            // A label line without a name can be neither a target nor a clash.
            if (label.length == 0) continue;
            s.uses.push_back({i, label, LabelKey(label.in(lines[i]))});
            s.labels.insert(s.uses.back().key);
            continue;
        }
        const LineSpan target = GotoTarget(lines[i]);
        if (!target.found) continue;
        // The target is known only when the batch file runs, so there is no name to rename. The
        // flag makes LabelOwners favour this section, whose labels must keep their names.
        if (target.in(lines[i]).find('%') != std::string_view::npos) {
            s.variableGoto = true;
            continue;
        }
        // A line adds one use at most, either its label or its GOTO target. AppendSection depends
        // on this when it replaces text by the spans found here.
        s.uses.push_back({i, target, LabelKey(target.in(lines[i]))});
    }
    return s;
}

// The section that keeps each label several sections define: the first
// that jumps by GOTO %VAR% (whose labels cannot be renamed), else the first.
std::map<std::string, size_t> LabelOwners(const std::vector<Section>& sections) {
    std::map<std::string, size_t> owner;
    // emplace leaves an existing entry alone, so the first pass gives sections with a variable
    // GOTO their claim and the second fills in the rest. If sections 0 and 1 both have label START
    // and only 1 jumps by variable, 1 owns it and 0 is renamed.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t s = 0; s < sections.size(); ++s)
            if (pass == 1 || sections[s].variableGoto)
                for (const std::string& key : sections[s].labels) owner.emplace(key, s);
    return owner;
}

// The export's own labels: a stem no configuration's label or target begins
// with in its first 8 characters, then the digit or END.
std::string OwnStem(const std::set<std::string>& taken) {
    // Tries BDFD, BDFE and so on to BDFZ. A stem is free only if its END label and all ten digit
    // labels are, whatever the number of configurations; an empty result means that none is.
    for (char c = 'D'; c <= 'Z'; ++c) {
        const std::string stem = std::string("BDF") + c;
        bool free = !taken.count(stem + "END");
        for (const char* d = kChoiceOrder; *d && free; ++d) free = !taken.count(stem + *d);
        if (free) return stem;
    }
    return {};
}

// Indices into a and b of one longest common subsequence.
std::vector<std::pair<size_t, size_t>> CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // len[i][j] is the length of the longest common subsequence of a from i on and b from j on;
    // the extra row and column of zeros end the recursion. Filling from the back lets the walk
    // below go forward and yield its pairs in line order. Time and memory grow with the product of
    // both line counts.
    std::vector<std::vector<unsigned>> len(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            len[i][j] = a[i] == b[j] ? len[i + 1][j + 1] + 1 : std::max(len[i + 1][j], len[i][j + 1]);
    std::vector<std::pair<size_t, size_t>> out;
    // For a = X, Y, Z and b = X, Z the pairs are (0,0) and (2,1): Y is passed because more matches
    // lie beyond it. On a tie a advances, so the same input gives the same pairs.
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) out.push_back({i++, j++});
        else if (len[i + 1][j] >= len[i][j + 1]) ++i;
        else ++j;
    }
    return out;
}

// The driver files merged: lines every configuration shares, in order,
// stand unprefixed; between them each configuration's own lines, those of
// configurations with the same lines there under one prefix.
std::vector<std::string> MergedDrivers(const std::vector<std::vector<std::string>>& drivers, const std::string& digits) {
    // Starts from the first configuration, so drivers must not be empty. Each further one can only
    // shrink the common lines.
    std::vector<std::string> common = drivers[0];
    std::vector<std::vector<size_t>> at(drivers.size());   // each configuration's line of each common one
    for (size_t i = 0; i < common.size(); ++i) at[0].push_back(i);
    for (size_t k = 1; k < drivers.size(); ++k) {
        const auto pairs = CommonLines(common, drivers[k]);
        std::vector<std::string> kept;
        // Lines just lost from common must leave the earlier configurations' positions too.
        // Afterwards at[j][n] is again the line of configuration j that equals common[n].
        for (size_t j = 0; j < k; ++j) {
            std::vector<size_t> narrowed;
            for (const auto& p : pairs) narrowed.push_back(at[j][p.first]);
            at[j] = std::move(narrowed);
        }
        for (const auto& p : pairs) {
            kept.push_back(common[p.first]);
            at[k].push_back(p.second);
        }
        common = std::move(kept);
    }

    std::vector<std::string> out;
    std::set<char> named;
    std::vector<size_t> from(drivers.size(), 0);
    size_t firstCommon = std::string::npos;
    // Runs one step past the last common line, to bring out what each configuration has after it.
    // With drivers A,X,B and A,Y,B and A,X,B the common lines are A and B, and the result is A,
    // 13?X, 2?Y, B.
    for (size_t a = 0; a <= common.size(); ++a) {
        std::vector<std::pair<std::vector<std::string>, std::string>> groups;   // lines, digits
        for (size_t k = 0; k < drivers.size(); ++k) {
            const size_t to = a < common.size() ? at[k][a] : drivers[k].size();
            std::vector<std::string> gap(drivers[k].begin() + static_cast<long>(from[k]),
                                         drivers[k].begin() + static_cast<long>(to));
            // Steps over the common line itself, which is written once below for all.
            from[k] = to + 1;
            if (gap.empty()) continue;
            // Only whole gaps are compared. Two configurations that share just some lines of a gap
            // each get their own prefixed copy, which keeps every configuration's line order.
            auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == gap; });
            if (g == groups.end()) groups.push_back({std::move(gap), std::string(1, digits[k])});
            else g->second += digits[k];
        }
        for (const auto& [lines, ds] : groups) {
            named.insert(ds.begin(), ds.end());
            for (const std::string& l : lines) out.push_back(ds + "?" + l);
        }
        if (a < common.size()) {
            if (firstCommon == std::string::npos) firstCommon = out.size();
            out.push_back(common[a]);
        }
    }
    // A choice exists only when some line names its digit.
    const bool allNamed = std::all_of(digits.begin(), digits.end(), [&](char d) { return d == '0' || named.count(d); });
    // The first common line belongs to all configurations, so a prefix of all digits changes
    // nothing about who reads it but names every choice: two equal files with FILES=30 first begin
    // with 12?FILES=30.
    if (!allNamed && firstCommon != std::string::npos) {
        out[firstCommon] = digits + "?" + out[firstCommon];
    } else if (!allNamed) {
        // With no common line, a digit is still unnamed only if its driver file is empty. A remark
        // under its prefix makes the choice exist; choice 0 is left out because its MENU line does
        // that.
        std::vector<std::string> carriers;
        for (const char d : digits)
            if (d != '0' && !named.count(d)) carriers.push_back(d + std::string("?") + kCarrierRemark + d);
        out.insert(out.begin(), carriers.begin(), carriers.end());
    }
    return out;
}

// The menu's settings an import left as remarks in the driver files.
struct MenuRemarks {
    std::string color;   // the MENUCOLOR line
    int defaultNumber = 0;
    std::string timeout;
};

// Each configuration's driver lines, the remarks lifted out; false when a
// line cannot stand in a FreeDOS menu.
bool CollectDrivers(const std::vector<MenuConfig>& configs, std::string& digits,
                    std::vector<std::vector<std::string>>& drivers, MenuRemarks& remarks, ExportFault& fault) {
    // The remarks are tested before the refusals and do not reach the merge. The first colour and
    // the first default among the configurations count, and later ones are dropped silently.
    for (size_t k = 0; k < configs.size(); ++k) {
        const MenuConfig& c = configs[k];
        digits += FreedosDigit(k);
        drivers.emplace_back();
        for (size_t i = 0; i < c.driver.size(); ++i) {
            const std::string& line = c.driver[i];
            const std::string_view text = TrimLeft(line);
            if (StartsWith(text, kMenuColorMark)) {
                if (remarks.color.empty())
                    remarks.color = "MENUCOLOR=" + std::string(Trim(text.substr(std::string_view(kMenuColorMark).size())));
                continue;
            }
            if (StartsWith(text, kMenuDefaultMark)) {
                const std::string rest(Trim(text.substr(std::string_view(kMenuDefaultMark).size())));
                if (!remarks.defaultNumber) {
                    remarks.defaultNumber = c.number;
                    // Only ",10" and the like gives a timeout. With other text the default stands
                    // and the timeout stays empty.
                    if (rest.size() > 1 && rest[0] == ',' &&
                        std::all_of(rest.begin() + 1, rest.end(), [](char ch) { return IsDigit(ch); }))
                        remarks.timeout = rest.substr(1);
                }
                continue;
            }
            std::string why;
            // A line with its own prefix would end up with two, and menu lines or [block] headers
            // would change the menu being built. The fault names the configuration and its line,
            // counted from 1.
            if (!SplitChoicePrefix(line).digits.empty()) why = "the line has a choice prefix of its own";
            else if (IsFreedosMenuLine(line)) why = FreedosDirective(line).key + " belongs to the menu's own lines";
            else if (!BlockHeaderName(line).empty()) why = "a DOS 6 [block] header in a FreeDOS menu";
            if (!why.empty()) {
                fault = {c.number, static_cast<int>(i + 1), why};
                return false;
            }
            drivers.back().push_back(line);
        }
    }
    return true;
}

// Configuration s's section of the batch file under ":" stem digit, its
// labels that another section also has renamed.
bool AppendSection(const MenuConfig& c, const std::vector<Section>& sections,
                   const std::map<std::string, size_t>& owner, size_t s, char digit, const std::string& stem,
                   std::set<std::string>& taken, std::vector<std::string>& out, ExportFault& fault) {
    const Section& sec = sections[s];
    std::map<std::string, std::string> renamed;
    LabelRenames notes;
    int next = 1;
    for (const LabelUse& u : sec.uses) {
        const auto own = owner.find(u.key);
        // A label that no section defines stays as it is, and so does one this section owns. A
        // GOTO to a label only another section defines is renamed although nothing here answers
        // it; unchanged, it would jump into that other section.
        if (own == owner.end() || own->second == s) continue;
        // The owner is then an earlier section that also jumps by variable, so neither can give up
        // the name and the export is refused.
        if (sec.variableGoto && sec.labels.count(u.key)) {
            fault = {c.number, 0,
                     "label " + u.key + " stands in two batch files that jump by GOTO %...%; DOS would find "
                     "the first"};
            return false;
        }
        // The first use of a key picks the new name and later uses share it, so jumps and label
        // stay together. For digit 2 the names run BD2_1, BD2_2 and on, passing over taken ones.
        auto [it, added] = renamed.emplace(u.key, "");
        if (added) {
            do it->second = "BD" + std::string(1, digit) + "_" + std::to_string(next++);
            while (taken.count(it->second) || it->second.rfind(stem, 0) == 0);
            taken.insert(it->second);
            notes.push_back({it->second, {}});
        }
        const std::string& label = it->second;
        auto note = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n.first == label; });
        // Each use adds its own spelling, in line order, as the same label may be written in
        // different letter case.
        note->second.emplace_back(u.span.in(c.batch[u.line]));
    }
    std::vector<std::string> lines = c.batch;
    // Works on a copy, with spans measured on the original lines; one use a line keeps them valid.
    for (auto u = sec.uses.rbegin(); u != sec.uses.rend(); ++u) {
        const auto it = renamed.find(u->key);
        if (it != renamed.end()) lines[u->line].replace(u->span.at, u->span.length, it->second);
    }
    out.push_back(":" + stem + digit);
    if (!notes.empty()) AppendRenameNotes(notes, out);
    out.insert(out.end(), lines.begin(), lines.end());
    // Without this jump the batch run would fall through into the next configuration's section.
    // ExportSections also looks for it as the section's last line.
    out.push_back("@GOTO " + stem + "END");
    return true;
}

}  // namespace

bool ExportFreedosMenu(const std::vector<MenuConfig>& configs, int defaultNumber, int timeout, MenuPair& out,
                       ExportFault& fault) {
    out = {};
    if (configs.empty() || configs.size() > kMostChoices) {
        fault = {0, 0, configs.empty() ? "no configuration to export"
                                       : std::to_string(configs.size()) + " configurations: FreeDOS's menu offers ten choices"};
        return false;
    }
    std::string digits;
    std::vector<std::vector<std::string>> drivers;
    MenuRemarks remarks;
    if (!CollectDrivers(configs, digits, drivers, remarks, fault)) return false;

    // The menu's lines.
    std::string timeoutText = timeout >= 0 ? std::to_string(timeout) : std::string();
    // Remarks from an import count only if the caller gives neither a default nor a timeout.
    // Either one given sets both aside, so an old timeout is not joined to a new default.
    if (defaultNumber == 0 && timeout < 0) {
        defaultNumber = remarks.defaultNumber;
        timeoutText = remarks.timeout;
    }
    // The timeout can only be written in the MENUDEFAULT line, which needs a digit, so the first
    // configuration is taken.
    if (defaultNumber == 0 && !timeoutText.empty()) defaultNumber = configs.front().number;
    if (!remarks.color.empty()) out.config.push_back(remarks.color);
    char defaultDigit = 0;
    for (size_t k = 0; k < configs.size(); ++k) {
        out.config.push_back("MENU " + std::string(1, digits[k]) + " - " + configs[k].title);
        // A defaultNumber that matches no configuration leaves defaultDigit 0; then no MENUDEFAULT
        // is written and the timeout is lost with it.
        if (configs[k].number == defaultNumber) defaultDigit = digits[k];
    }
    if (defaultDigit)
        out.config.push_back(std::string("MENUDEFAULT=") + defaultDigit + (timeoutText.empty() ? "" : "," + timeoutText));
    const std::vector<std::string> merged = MergedDrivers(drivers, digits);
    out.config.insert(out.config.end(), merged.begin(), merged.end());

    // The batch file: the dispatch, then one section per configuration.
    std::vector<Section> sections;
    // The labels of all batch files must be gathered before the stem is chosen and before any
    // section is renamed, or a new name could meet one in a later section.
    std::set<std::string> taken;
    for (const MenuConfig& c : configs) {
        sections.push_back(ScanSection(c.batch));
        for (const LabelUse& u : sections.back().uses) taken.insert(u.key);
    }
    const std::string stem = OwnStem(taken);
    if (stem.empty()) {
        fault = {0, 0, "the batch files use every label the export could jump to"};
        return false;
    }
    const std::string end = stem + "END";
    const std::map<std::string, size_t> owner = LabelOwners(sections);
    out.autoexec.push_back(kFreedosBatchMark);
    // Gives lines like @IF "%CONFIG%"=="1" GOTO BDFD1. The quotes keep the comparison well formed
    // when CONFIG is unset, and ExportSections expects exactly this spelling.
    for (size_t k = 0; k < configs.size(); ++k)
        out.autoexec.push_back("@IF \"%CONFIG%\"==\"" + std::string(1, digits[k]) + "\" GOTO " + stem + digits[k]);
    const size_t fallback = defaultDigit ? digits.find(defaultDigit) : 0;
    out.autoexec.push_back("@REM no choice made (CONFIG unset, as where CONFIG.SYS is not read): " +
                           std::string(defaultDigit ? "the default's" : "the first") + " section");
    // Reached when no IF matched. Without it the run would simply enter the first section, even
    // where another is the default.
    out.autoexec.push_back("@GOTO " + stem + digits[fallback]);
    // On a fault here out already holds the menu and part of the batch file, so callers must go by
    // the result.
    for (size_t s = 0; s < configs.size(); ++s)
        if (!AppendSection(configs[s], sections, owner, s, digits[s], stem, taken, out.autoexec, fault)) return false;
    out.autoexec.push_back(":" + end);
    return true;
}

namespace {

// The sections of an export's batch file by digit, renames undone; false
// when the file is not in the export's form.
bool ExportSections(const std::vector<std::string>& batch, std::map<char, std::vector<std::string>>& sections) {
    if (batch.size() < 4 || batch[0] != kFreedosBatchMark || batch.back().size() < 2 || batch.back()[0] != ':')
        return false;
    const std::string endJump = "@GOTO " + batch.back().substr(1);
    std::map<std::string, char> labels;   // ":LABEL" -> digit
    size_t i = 1;
    const std::string ifHead = "@IF \"%CONFIG%\"==\"";
    for (; i < batch.size() && StartsWith(batch[i], ifHead); ++i) {
        const std::string& l = batch[i];
        // After the head come the digit and the seven characters from the closing quote to the
        // blank after GOTO, eight in all; the label starts after them. The line for choice 2 adds
        // ":BDFD2" with digit 2.
        if (l.size() < ifHead.size() + 8 || l.compare(ifHead.size() + 1, 7, "\" GOTO ") != 0) return false;
        labels[":" + l.substr(ifHead.size() + 8)] = l[ifHead.size()];
    }
    if (labels.empty() || i + 2 > batch.size() || !StartsWith(batch[i], "@REM ") || !StartsWith(batch[i + 1], "@GOTO "))
        return false;
    i += 2;
    while (i + 1 < batch.size()) {
        const auto label = labels.find(batch[i]);
        if (label == labels.end()) return false;
        // Goes on to the next section label or, for the last section, to the closing label on the
        // file's last line.
        size_t stop = i + 1;
        while (stop < batch.size() && !labels.count(batch[stop]) && stop + 1 < batch.size()) ++stop;
        // The end jump must close the section and must not be the section label's own line.
        // Anything else, such as lines added after the jump, makes the whole file count as not in
        // the export's form.
        if (batch[stop - 1] != endJump || stop - 1 <= i) return false;
        // Leaves out the section label and the end jump. The rename notes are still in these
        // lines, as UndoRenames needs them.
        std::vector<std::string> lines(batch.begin() + static_cast<long>(i) + 1, batch.begin() + static_cast<long>(stop) - 1);
        UndoRenames(lines);
        sections[label->second] = std::move(lines);
        i = stop;
    }
    return i + 1 == batch.size();
}

}  // namespace

std::vector<MenuConfig> ImportFreedosMenu(const std::vector<FreedosChoice>& choices,
                                          const std::vector<std::vector<std::string>>& batches) {
    std::vector<MenuConfig> configs;
    for (size_t k = 0; k < choices.size(); ++k) {
        const FreedosChoice& choice = choices[k];
        static const std::vector<std::string> kNone;
        // batches may be empty, hold one file for all choices, or one for each; choices past its
        // end use the last.
        const std::vector<std::string>& batch = batches.empty() ? kNone : batches[std::min(k, batches.size() - 1)];
        MenuConfig c;
        c.number = static_cast<int>(k + 1);
        c.title = choice.title;
        c.driver = LineTexts(choice.driver);
        std::map<char, std::vector<std::string>> sections;
        // The return value is tested first because a failed call may have filled some sections.
        if (ExportSections(batch, sections) && sections.count(choice.digit)) {
            c.batch = sections[choice.digit];
        } else {
            // The batch file could not be split, so the configuration gets all of it. The SET line
            // gives CONFIG the chosen digit, and tests on %CONFIG% further down still take this
            // choice's branch.
            c.batch.push_back(std::string("@SET CONFIG=") + choice.digit);
            c.batch.insert(c.batch.end(), batch.begin(), batch.end());
        }
        configs.push_back(std::move(c));
    }
    return configs;
}

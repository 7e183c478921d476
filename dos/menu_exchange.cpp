/*
 * Turns numbered configurations, each a driver file and a batch file, into one CONFIG.SYS with
 * menu blocks and one AUTOEXEC.BAT with a section for each block, and back again. Export scans the
 * batch files for labels and jumps first, then picks names that clash with none of them, then
 * writes the blocks and sections, renaming labels that two sections share. Import resolves the
 * lines of each menu choice; it takes the batch section back as exported when the file has exactly
 * that form, and otherwise puts a SET CONFIG= line before the batch lines.
 */
#include "dos/menu_exchange.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "dos/batch_flow.h"
#include "dos/batch_lines.h"
#include "dos/dos_text.h"
#include "dos/label_renames.h"

const char* const kMenuBatchMark = "@REM BOOT-DECK menu: GOTO %CONFIG% runs the chosen configuration's section";

namespace {

// ExportSections finds the optional IF line by this text; with other wording, batch files exported
// earlier would be imported as ordinary ones.
constexpr const char* kUnsetMark = "@REM CONFIG unset (CONFIG.SYS not read as a menu): ";
constexpr size_t kTitleMax = 40;

// A label or GOTO target in a section.
struct LabelUse {
    size_t line = 0;
    LineSpan span;
    // LabelKey's form of the label meant. For a GOTO %CONFIG% after a known SET it is the key of
    // the value, while the span still covers "%CONFIG%", so a rename writes the new label over the
    // variable and the note keeps "%CONFIG%" for the import.
    std::string key;
    bool isLabel = false;
};

struct Section {
    std::vector<LabelUse> uses;
    std::set<std::string> labels;     // keys of its label lines
    bool variableGoto = false;        // a GOTO %VAR% whose target is not known
    size_t selfJump = 0;              // 1-based line of a GOTO %CONFIG% before any SET CONFIG=
};

// Case does not matter and blanks may follow SET, but "CONFIG=" must stand without a blank inside.
// The value is the rest of the line as written; it is left untouched when the answer is false.
bool IsSetConfig(const std::string& line, const LineSpan& command, std::string& value) {
    if (!command.found || UpperAscii(command.in(line)) != "SET") return false;
    size_t at = command.at + command.length;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (UpperAscii(std::string_view(line).substr(at, 7)) != "CONFIG=") return false;
    value = line.substr(at + 7);
    return true;
}

// Labels and jumps of a section. GOTO %CONFIG% after an unconditional
// "SET CONFIG=X" is a jump to X (the section sets CONFIG itself, as imports
// do); other jumps on a variable are not known.
Section ScanSection(const std::vector<std::string>& lines) {
    // Reads the lines from top to bottom without following jumps, so what is known of CONFIG at a
    // line comes from the last SET CONFIG= above it.
    Section s;
    enum { NotSet, Known, Unknown } config = NotSet;
    std::string value;
    for (size_t i = 0; i < lines.size(); ++i) {
        LineSpan label = LabelName(lines[i]);
        if (label.found) {
            if (label.length == 0) continue;
            LabelUse use{i, label, LabelKey(label.in(lines[i])), true};
            s.labels.insert(use.key);
            s.uses.push_back(use);
            continue;
        }
        const LineSpan command = CommandWord(lines[i]);
        std::string set;
        if (IsSetConfig(lines[i], command, set)) {
            // Only a SET that stands first on its line, after blanks and @, surely runs: in "@SET
            // CONFIG=GAMES" both positions are 1, so CONFIG is known. Behind a condition the
            // positions differ, and with a % in the value the result depends on another variable;
            // both make it unknown.
            const bool plain = command.at == lines[i].find_first_not_of(" \t@");
            config = plain && set.find('%') == std::string::npos ? Known : Unknown;
            value = set;
            continue;
        }
        const LineSpan target = GotoTarget(lines[i]);
        if (!target.found) continue;
        const std::string_view text = target.in(lines[i]);
        if (text.find('%') == std::string_view::npos) {
            s.uses.push_back({i, target, LabelKey(text), false});
        } else if (UpperAscii(text) == "%CONFIG%" && config == Known) {
            // With CONFIG set to nothing the jump names no label, so there is nothing to rename.
            if (!value.empty()) s.uses.push_back({i, target, LabelKey(value), false});
        } else if (UpperAscii(text) == "%CONFIG%" && config == NotSet) {
            // Only the first such jump is kept, as a line number from 1, so that 0 can mean none.
            // ExportMenu refuses the section because CONFIG would still hold the menu's block name
            // there.
            if (!s.selfJump) s.selfJump = i + 1;
        } else {
            s.variableGoto = true;
        }
    }
    return s;
}

// The section of each configuration that keeps a label shared with others:
// the first with a GOTO %VAR% line, else the first.
std::map<std::string, size_t> LabelOwners(const std::vector<Section>& sections) {
    // emplace keeps the first owner entered, so the first pass gives sections with a variable jump
    // precedence: their labels cannot be renamed without losing such a jump. If sections 0 and 1
    // both have START and only 1 has a GOTO %X%, section 1 keeps START and section 0 gets a new
    // name.
    std::map<std::string, size_t> owner;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t s = 0; s < sections.size(); ++s) {
            if (pass == 0 && !sections[s].variableGoto) continue;
            for (const std::string& key : sections[s].labels) owner.emplace(key, s);
        }
    return owner;
}

// Driver lines are copied into a block as they stand, so a header among them would end that block
// early. `why` is set only when the answer is true.
bool MenuLineInDriver(const std::string& line, std::string& why) {
    if (!BlockHeaderName(line).empty()) {
        why = "DOS would take it for a block header";
        return true;
    }
    const std::string key = ParseDirective(line).key;
    if (key == "INCLUDE" || IsMenuOnlyDirective(key)) {
        why = key + " belongs to a menu's own lines";
        return true;
    }
    return false;
}

// The export's names: its block names (which are its section labels) and
// the end label, chosen so that no label or jump of any section shares
// their first 8 characters.
struct ExportNames {
    std::vector<std::string> blocks;   // per configuration
    std::string end;
};

ExportNames ChooseNames(const std::vector<MenuConfig>& configs, const std::set<std::string>& used) {
    ExportNames names;
    // One clash drops the scheme for all blocks: if a batch file uses CONFIG2, configurations 1
    // and 2 become BD1C1 and BD1C2. `used` must hold the keys of jumps as well as labels, or a
    // jump to a label its own file lacks could land on a section.
    for (int scheme = 0;; ++scheme) {
        names.blocks.clear();
        bool free = true;
        for (const MenuConfig& c : configs) {
            names.blocks.push_back((scheme ? "BD" + std::to_string(scheme) + "C" : std::string("CONFIG")) +
                                   std::to_string(c.number));
            free = free && !used.count(LabelKey(names.blocks.back()));
        }
        if (free) break;
    }
    for (int scheme = 0;; ++scheme) {
        names.end = scheme ? "BDEND" + std::to_string(scheme) : "MENUEND";
        if (!used.count(LabelKey(names.end))) break;
    }
    return names;
}

// The menu's own settings carried by the configurations' driver files: a
// first NUMLOCK line that all share, and the remarks an import leaves at
// their top. The lines stay where they are.
struct LiftedSettings {
    std::string numlock;
    std::string color;
    int defaultNumber = 0;
    int seconds = -1;
};

// Needs at least one configuration. Where several carry a colour or default remark, the first one
// found counts.
LiftedSettings LiftSettings(const std::vector<MenuConfig>& configs) {
    LiftedSettings lifted;
    const std::string first = configs.front().driver.empty() ? std::string() : configs.front().driver.front();
    if (ParseDirective(first).key == "NUMLOCK" &&
        std::all_of(configs.begin(), configs.end(),
                    [&](const MenuConfig& c) { return !c.driver.empty() && c.driver.front() == first; }))
        lifted.numlock = first;
    for (const MenuConfig& c : configs) {
        // The remarks are looked for in the order SettingLines writes them: NUMLOCK, colour,
        // default. The index moves past a colour remark even when its colour is not taken, so that
        // the default remark behind it is still found.
        size_t at = !c.driver.empty() && ParseDirective(c.driver.front()).key == "NUMLOCK" ? 1 : 0;
        if (at < c.driver.size() && c.driver[at].rfind(kMenuColorMark, 0) == 0) {
            if (lifted.color.empty()) lifted.color = c.driver[at].substr(std::string(kMenuColorMark).size());
            ++at;
        }
        if (at < c.driver.size() && c.driver[at].rfind(kMenuDefaultMark, 0) == 0 && !lifted.defaultNumber) {
            const std::string rest = c.driver[at].substr(std::string(kMenuDefaultMark).size());
            lifted.defaultNumber = c.number;
            // At most three digits may follow the comma, which keeps stoi in range: ",30" gives
            // 30. Any other form leaves the seconds at -1, but the configuration still counts as
            // the default.
            if (rest.size() > 1 && rest[0] == ',' && rest.size() <= 4 &&
                std::all_of(rest.begin() + 1, rest.end(), [](unsigned char ch) { return std::isdigit(ch); }))
                lifted.seconds = std::stoi(rest.substr(1));
        }
    }
    return lifted;
}

// [MENU] and its "more" submenus, nine entries a screen; every menu on the
// way to the default names the next with MENUDEFAULT, and the one holding
// it names the default.
void AppendMenuBlocks(const std::vector<MenuConfig>& configs, const ExportNames& names, int defaultNumber,
                      int timeout, const LiftedSettings& settings, std::vector<std::string>& out) {
    // The seconds can only be written as part of a MENUDEFAULT line, so a timeout without a
    // default takes the first configuration.
    if (timeout >= 0 && defaultNumber == 0) defaultNumber = configs.front().number;
    // One past the last index stands for no default; no page then writes a MENUDEFAULT.
    size_t defaultAt = configs.size();
    for (size_t i = 0; i < configs.size(); ++i)
        if (configs[i].number == defaultNumber) defaultAt = i;
    const std::string seconds = timeout >= 0 ? "," + std::to_string(timeout) : "";
    size_t at = 0;
    for (int page = 0; at < configs.size(); ++page) {
        out.push_back(page == 0 ? "[MENU]" : "[MORE" + std::to_string(page) + "]");
        const size_t left = configs.size() - at;
        // A page that is not the last gives one of its nine entries to the submenu. Twelve
        // configurations make a page of 8 with a submenu and then one of 4; nine fit on a single
        // page.
        const size_t here = left <= kItemsPerMenu ? left : kItemsPerMenu - 1;
        for (size_t i = at; i < at + here; ++i)
            out.push_back("MENUITEM=" + names.blocks[i] + (configs[i].title.empty() ? "" : "," + configs[i].title));
        const bool more = at + here < configs.size();
        if (more) out.push_back("SUBMENU=MORE" + std::to_string(page + 1) + ",More configurations");
        // With twelve configurations, a default at index 10 and 5 seconds, [MENU] gets
        // MENUDEFAULT=MORE1,5 and [MORE1] gets the block's own name with ",5". Pages behind the
        // default get no such line.
        if (defaultAt >= at && defaultAt < at + here)
            out.push_back("MENUDEFAULT=" + names.blocks[defaultAt] + seconds);
        else if (more && defaultAt < configs.size() && defaultAt >= at + here)
            out.push_back("MENUDEFAULT=MORE" + std::to_string(page + 1) + seconds);
        // The colour is repeated on every page, the NUMLOCK line stands in [MENU] alone.
        if (!settings.color.empty()) out.push_back("MENUCOLOR=" + settings.color);
        if (page == 0 && !settings.numlock.empty()) out.push_back(settings.numlock);
        at += here;
    }
}

// Configuration s's section of the batch file: its labels that another
// section also has renamed to names none uses, the renames noted.
bool AppendSection(const std::vector<MenuConfig>& configs, const std::vector<Section>& sections,
                   const std::map<std::string, size_t>& owner, size_t s, const ExportNames& names,
                   std::set<std::string>& taken, std::vector<std::string>& out, ExportFault& fault) {
    const MenuConfig& c = configs[s];
    const Section& sec = sections[s];
    std::map<std::string, std::string> renamed;   // key -> new name
    std::map<std::string, size_t> noteOf;          // key -> its entry in renames
    LabelRenames renames;
    std::vector<std::string> lines = c.batch;
    int next = 1;
    for (const LabelUse& u : sec.uses) {
        const auto own = owner.find(u.key);
        // Keys that no section has as a label, or that this section owns, stay. A jump to a label
        // that only another section has is renamed too, although nothing here matches it;
        // otherwise it would run into the other configuration's section.
        if (own == owner.end() || own->second == s) continue;
        // A GOTO on a variable may reach this label by its old name, so it must not be renamed. As
        // LabelOwners prefers such sections, the owner is then an earlier one that has a variable
        // jump as well, and neither can give way.
        if (sec.variableGoto && sec.labels.count(u.key)) {
            fault = {c.number, static_cast<int>(u.line + 1),
                     "label " + u.key + " is also configuration " + std::to_string(configs[own->second].number) +
                         "'s, and both batch files jump by GOTO %...%: DOS would find the first",
                     true};
            return false;
        }
        auto [it, added] = renamed.emplace(u.key, "");
        // The first use of a key picks the new name and later uses share it, so labels and their
        // jumps stay together. In configuration 2 the first free name is normally BD2_1; adding it
        // to `taken` keeps later sections off it.
        if (added) {
            do it->second = "BD" + std::to_string(c.number) + "_" + std::to_string(next++);
            while (taken.count(it->second));
            taken.insert(it->second);
            noteOf[u.key] = renames.size();
            renames.push_back({it->second, {}});
        }
        // Each use adds its own spelling, repeated ones too, in line order, because UndoRenames
        // gives back one entry for each use it meets.
        renames[noteOf[u.key]].second.emplace_back(u.span.in(c.batch[u.line]));
    }
    // Replaced from the right, so that the spans stay where they are.
    for (auto u = sec.uses.rbegin(); u != sec.uses.rend(); ++u) {
        const auto it = renamed.find(u->key);
        if (it != renamed.end()) lines[u->line].replace(u->span.at, u->span.length, it->second);
    }
    // The notes must follow the section label directly, since the import reads them from the
    // section's first lines on.
    out.push_back(":" + names.blocks[s]);
    if (!renames.empty()) AppendRenameNotes(renames, out);
    out.insert(out.end(), lines.begin(), lines.end());
    // Keeps a section that runs to its end from going on into the next one.
    out.push_back("@GOTO " + names.end);
    return true;
}

}  // namespace

// Import writes these marks at the top of driver files and LiftSettings looks for them there. As
// remarks they have no effect when the driver file is used by itself.
const char* const kMenuColorMark = "REM BOOT-DECK MENUCOLOR=";
const char* const kMenuDefaultMark = "REM BOOT-DECK MENUDEFAULT";

// On false, `fault` tells why and `out` may be partly filled: the CONFIG.SYS side is written
// before the sections are, and a section can still be refused.
bool ExportMenu(const std::vector<MenuConfig>& given, int defaultNumber, int timeout, MenuPair& out,
                ExportFault& fault, std::vector<std::string>& notes) {
    out = {};
    notes.clear();
    std::vector<MenuConfig> configs;
    for (const MenuConfig& c : given) {
        if (HasMenu(SplitBlocks(NumberLines(c.driver))))
            notes.push_back("configuration " + std::to_string(c.number) +
                            " is a menu itself (its driver file has a [MENU] block): left out");
        else
            configs.push_back(c);
    }
    if (configs.empty()) {
        fault = {0, 0, "no configuration to export"};
        return false;
    }
    const LiftedSettings settings = LiftSettings(configs);
    // The remarks count only when the caller names no default, and a timeout from the caller still
    // goes before theirs. With 0 and -1 given, a remark ending in ",10" in configuration 3 makes
    // that one the default after 10 seconds.
    if (!defaultNumber && settings.defaultNumber) {
        defaultNumber = settings.defaultNumber;
        if (timeout < 0) timeout = settings.seconds;
    }
    for (const MenuConfig& c : configs)
        for (size_t i = 0; i < c.driver.size(); ++i) {
            std::string why;
            if (MenuLineInDriver(c.driver[i], why)) {
                fault = {c.number, static_cast<int>(i + 1), why};
                return false;
            }
        }

    // Every key in use: the export's names and new names must be none of them.
    std::vector<Section> sections;
    std::set<std::string> taken;
    for (const MenuConfig& c : configs) {
        sections.push_back(ScanSection(c.batch));
        // Checked before any names are chosen: the jump would go back to the section's own label
        // and never get past this line.
        if (sections.back().selfJump) {
            fault = {c.number, static_cast<int>(sections.back().selfJump),
                     "line " + std::to_string(sections.back().selfJump) +
                         " jumps by GOTO %CONFIG% before setting CONFIG: in a menu that starts its own section again",
                     true};
            return false;
        }
        for (const LabelUse& u : sections.back().uses) taken.insert(u.key);
    }
    // Names can be chosen only after every batch file is scanned. They then join `taken`, so that
    // the labels AppendSection makes up avoid them too.
    const ExportNames names = ChooseNames(configs, taken);
    for (const std::string& b : names.blocks) taken.insert(LabelKey(b));
    taken.insert(LabelKey(names.end));
    const std::map<std::string, size_t> owner = LabelOwners(sections);

    AppendMenuBlocks(configs, names, defaultNumber, timeout, settings, out.config);
    for (size_t i = 0; i < configs.size(); ++i) {
        out.config.push_back("[" + names.blocks[i] + "]");
        out.config.insert(out.config.end(), configs[i].driver.begin(), configs[i].driver.end());
    }

    // Without a default the first section is used, which agrees with AppendMenuBlocks, where a
    // timeout alone makes the first configuration the default.
    size_t unsetGoes = 0;
    for (size_t i = 0; i < configs.size(); ++i)
        if (configs[i].number == defaultNumber) unsetGoes = i;
    // The test for an empty CONFIG must come before the GOTO, which would otherwise have no label
    // to jump to. When the menu has run, CONFIG holds the chosen block's name, which is also the
    // section's label. ExportSections expects these lines in this order.
    out.autoexec = {kMenuBatchMark,
                    kUnsetMark + std::string("configuration ") + std::to_string(configs[unsetGoes].number) + "'s section",
                    "@IF \"%CONFIG%\"==\"\" GOTO " + names.blocks[unsetGoes], "@GOTO %CONFIG%"};
    for (size_t s = 0; s < configs.size(); ++s)
        if (!AppendSection(configs, sections, owner, s, names, taken, out.autoexec, fault)) return false;
    out.autoexec.push_back(":" + names.end);
    return true;
}

namespace {

// The sections of an export's AUTOEXEC.BAT by block name (its section
// labels are the menu's block names, its last line the end label), the
// renames undone; false when it is not in the export's form.
bool ExportSections(const std::vector<std::string>& batch, const std::vector<MenuChoice>& choices,
                    std::map<std::string, std::vector<std::string>>& sections) {
    // The form is checked strictly and line by line, so an export edited around its section
    // borders gives false and is imported as an ordinary batch file. On false `sections` may
    // already hold some entries.
    if (batch.size() < 3 || batch[0] != kMenuBatchMark) return false;
    size_t i = 1;
    if (batch[i].rfind(kUnsetMark, 0) == 0 && i + 1 < batch.size() && batch[i + 1].rfind("@IF \"%CONFIG%\"==\"\" GOTO ", 0) == 0)
        i += 2;
    if (i >= batch.size() || batch[i] != "@GOTO %CONFIG%") return false;
    ++i;
    // The end label is not fixed, since ChooseNames may have picked another, so it is taken from
    // the last line; a line added behind it makes the form fail.
    const std::string endLine = batch.back();
    if (endLine.size() < 2 || endLine[0] != ':') return false;
    const std::string endJump = "@GOTO " + endLine.substr(1);
    std::set<std::string> boundaries{endLine};
    for (const MenuChoice& c : choices) boundaries.insert(":" + c.block);
    while (i < batch.size()) {
        if (!boundaries.count(batch[i])) return false;
        const std::string name = batch[i].substr(1);
        size_t end = i + 1;
        while (end < batch.size() && !boundaries.count(batch[end])) ++end;
        // Reaching the end label counts as success only when it is the very last line.
        if (batch[i] == endLine) return end == batch.size() && end == i + 1;
        // This also rules out a section with nothing behind its label: the line before the next
        // border would be the label itself, which is not the jump. The range below therefore never
        // runs backwards.
        if (end == batch.size() || batch[end - 1] != endJump) return false;
        std::vector<std::string> lines(batch.begin() + static_cast<long>(i) + 1, batch.begin() + static_cast<long>(end) - 1);
        UndoRenames(lines);
        // Upper case, because ImportMenu looks the sections up by the upper-case block name.
        sections[UpperAscii(name)] = std::move(lines);
        i = end;
    }
    return false;
}

// Control characters become blanks before the end is trimmed, so a text made only of them gives an
// empty title and ImportMenu falls back on the block's name.
std::string TitleOf(const std::string& text) {
    std::string title = text.substr(0, std::min(text.size(), kTitleMax));
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return std::string(TrimTrailingSpaces(title));
}

// The menu's settings as the first lines of a choice's driver file.
std::vector<std::string> SettingLines(const MenuSettings& s, bool isDefault) {
    // LiftSettings relies on this order. For a default with 5 seconds the last line ends in
    // "MENUDEFAULT,5"; without a timeout nothing follows the mark.
    std::vector<std::string> lines;
    if (!s.numlock.empty()) lines.push_back(s.numlock);
    if (!s.color.empty()) lines.push_back(kMenuColorMark + s.color);
    if (isDefault) lines.push_back(kMenuDefaultMark + (s.seconds >= 0 ? "," + std::to_string(s.seconds) : std::string()));
    return lines;
}

}  // namespace

bool ImportMenu(const MenuPair& menu, size_t maxChoices, std::vector<MenuConfig>& configs,
                std::vector<MenuNotice>& warnings, ImportFault& fault, bool splitBatch) {
    // On false, `configs` may hold the choices finished before the fault.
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
    // Every choice must have its section; if one is missing, all of them are imported the ordinary
    // way.
    const bool exported = ExportSections(menu.autoexec, choices, sections) &&
                          std::all_of(choices.begin(), choices.end(),
                                      [&](const MenuChoice& c) { return sections.count(UpperAscii(c.block)) > 0; });
    bool defaultTaken = false;
    // Counts over all choices together, so lines that several of them carry out count once for
    // each.
    size_t bytes = 0;
    for (const MenuChoice& choice : choices) {
        MenuConfig c;
        c.number = static_cast<int>(configs.size() + 1);
        c.title = TitleOf(choice.text);
        if (c.title.empty()) c.title = TitleOf(choice.block);
        NumberedLines lines;
        if (!ChoiceLines(file, choice.block, kImportedLinesMax, lines, warnings, menuFault)) {
            fault = {menuFault.line, menuFault.message};
            return false;
        }
        for (const NumberedLine& l : lines) bytes += l.text.size();
        if (bytes > kImportedBytesMax) {
            fault = {0, "the choices carry out more than " + std::to_string(kImportedBytesMax) + " bytes"};
            return false;
        }
        // Only the first choice that matches gets the default remark, even if the menu offers the
        // same block twice.
        const bool isDefault = !defaultTaken && SameName(choice.block, read.settings.defaultBlock);
        defaultTaken = defaultTaken || isDefault;
        // An export's blocks hold the settings' lines already.
        if (!exported) c.driver = SettingLines(read.settings, isDefault);
        for (const NumberedLine& l : lines) c.driver.push_back(l.text);
        if (exported) {
            // Copied, not moved, as two choices may name the same block.
            c.batch = sections[UpperAscii(choice.block)];
        } else {
            const std::string value = UpperAscii(choice.block);
            // Stands in for the menu, which no longer sets CONFIG: a GOTO %CONFIG% further down
            // still finds this choice's label. On a later export ScanSection reads the line as a
            // known value and does not refuse that jump.
            c.batch.push_back("@SET CONFIG=" + value);
            const std::vector<std::string> lines = splitBatch ? LinesThatRun(menu.autoexec, value) : menu.autoexec;
            c.batch.insert(c.batch.end(), lines.begin(), lines.end());
        }
        configs.push_back(std::move(c));
    }
    // Each line DOS skips once, in line order.
    std::sort(warnings.begin(), warnings.end(),
              [](const MenuNotice& a, const MenuNotice& b) { return std::tie(a.line, a.message) < std::tie(b.line, b.message); });
    // unique drops only neighbours that are equal, so it needs the sort by line and message before
    // it.
    warnings.erase(std::unique(warnings.begin(), warnings.end(),
                               [](const MenuNotice& a, const MenuNotice& b) { return a.line == b.line && a.message == b.message; }),
                   warnings.end());
    return true;
}

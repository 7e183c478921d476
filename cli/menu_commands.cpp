#include "cli/menu_commands.h"


#include <algorithm>
#include <cstdio>

#include "dos/boot_check.h"
#include "dos/dos_text.h"
#include "dos/freedos_menu.h"
#include "store/catalog.h"
#include "store/change_set.h"
#include "cli/command_support.h"
#include "store/config_files.h"
#include "store/drive_text.h"
#include "store/host_text.h"
#include "store/install.h"
#include "store/kept_pairs.h"
#include "store/new_config.h"
#include "dos/menu_exchange.h"
#include "codes/dos_errors.h"
#include "codes/exit_status.h"
#include "services/cp437_text.h"
#include "services/file_services.h"
#include "services/library_state.h"

namespace {

// The menu pair staged on the drive for an install (removed after it).
constexpr const char* kStagedBatch = "B_MENU.BAT";
constexpr const char* kStagedDriver = "B_MENU.SYS";

// A start-up file of the drive as DOS carries it out (the host's rule: an
// LF alone ends a line too). A missing file has no lines (`missing` then).
bool DriveTextLines(const std::string& name, std::vector<std::string>& lines, bool& missing, CommandResult& r) {
    std::string error;
    if (ReadDriveText(name, LineRule::Host, lines, missing, error)) return true;
    Refuse(r, error);
    return false;
}

bool WriteHost(const std::string& path, const std::string& bytes, CommandResult& r) {
    std::string error;
    if (WriteHostFile(path, bytes, error)) return true;
    Refuse(r, error);
    return false;
}

bool HostLines(const std::string& path, HostEncoding encoding, std::vector<std::string>& lines, CommandResult& r) {
    std::string error;
    if (ReadHostText(path, encoding, lines, error)) return true;
    Refuse(r, error);
    return false;
}

// A title from menu text: control characters as blanks.
std::string TitleFromMenu(std::string title) {
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return std::string(TrimTrailingSpaces(title));
}

DriveProbe TheDriveProbe() {
    return {[](const std::string& path) { return FileExists(path) != 0; },
            [](const std::string& path) { return FolderExists(path); }};
}

// The findings of a configuration's pair (or of the root pair).
// freedos: the driver file as FreeDOS reads it; for the root pair, the
// batch files its choices' SHELL lines name (each once).
bool FindingsOf(const std::string& batchName, const std::string& driverName, std::vector<Finding>& found,
                CommandResult& r, bool freedos = false, bool root = false) {
    found.clear();
    std::vector<std::string> batch, driver;
    bool missing = false;
    if (!DriveTextLines(driverName, driver, missing, r)) return false;
    std::vector<std::string> batchNames = {batchName};
    if (freedos && root) {
        batchNames.clear();
        std::string digits = FreedosChoiceDigits(driver);
        if (digits.empty()) digits = "1";
        for (const char d : digits) {
            const std::string path = ShellBatchPath(FreedosChoiceLines(driver, d));
            std::string name;
            if (!RootBatchName(path, name)) {
                Refuse(r, Cp437ToUtf8(DiskSpelling(driverName) + ": choice " + std::string(1, d) + " runs " + path +
                                      ", which is not in the root of drive C:"));
                return false;
            }
            if (std::find(batchNames.begin(), batchNames.end(), name) == batchNames.end()) batchNames.push_back(name);
        }
    }
    const DriveProbe probe = TheDriveProbe();
    found = CheckDriverFile(DiskSpelling(driverName), driver, probe, freedos ? DosDialect::Freedos : DosDialect::Dos6);
    for (const std::string& name : batchNames) {
        if (!DriveTextLines(name, batch, missing, r)) return false;
        const std::vector<Finding> more = CheckBatchFile(DiskSpelling(name), batch, probe);
        found.insert(found.end(), more.begin(), more.end());
    }
    return true;
}

std::string FindingText(const std::vector<Finding>& found) {
    std::string out;
    for (const Finding& f : found) out += Cp437ToUtf8(f.file + ":" + std::to_string(f.line) + ": " + f.message) + "\n";
    return out;
}

// The batch file FreeDOS's shell runs for these FDCONFIG.SYS lines, as a
// root file name: every choice's SHELL line must name the same one, in the
// root. `shown` names the lines in a refusal.
bool FreedosBatchOf(const std::vector<std::string>& driver, const std::string& shown, std::string& name,
                    CommandResult& r) {
    std::string digits = FreedosChoiceDigits(driver);
    if (digits.empty()) digits = "1";
    std::string path;
    for (const char d : digits) {
        const std::string p = ShellBatchPath(FreedosChoiceLines(driver, d));
        if (!path.empty() && UpperAscii(p) != UpperAscii(path)) {
            Refuse(r, Cp437ToUtf8(shown + ": the choices run different batch files (" + path + ", " + p +
                                  "); FreeDOS's root pair has one"));
            return false;
        }
        path = p;
    }
    if (RootBatchName(path, name)) return true;
    Refuse(r, Cp437ToUtf8(shown + ": the shell runs " + path + ", which is not in the root of drive C:"));
    return false;
}


struct NewConfiguration {
    std::string title;                    // code page 437, 1 to 40 characters
    std::vector<std::string> batch;       // the files' lines exactly
    std::vector<std::string> driver;
};

// Configurations numbered after the last, as one change: the limits of
// `add` (50 configurations, 150 lines a file) are checked before anything is
// written. dryRun: the checks alone, and what would be made.
CommandResult AddConfigurations(const std::vector<NewConfiguration>& configs, bool dryRun) {
    CommandResult r;
    const size_t room = static_cast<size_t>(kTemplateLast + 1);
    for (const NewConfiguration& c : configs)
        for (const auto& [what, lines] : {std::pair{"batch", &c.batch}, std::pair{"driver", &c.driver}}) {
            const size_t used = CountedLines(*lines, room);
            if (used > room)
                return Refuse(r, "the " + std::string(what) + " file of '" + Cp437ToUtf8(c.title) + "': " +
                                     std::to_string(used) + " lines; a configuration's file holds " +
                                     std::to_string(room) + " lines");
        }
    ConfigCatalog cat;
    CatalogView view;
    if (dryRun ? !ViewCatalog(view, r) : !LoadForWriting(cat, r)) return r;
    if (dryRun) cat = view.catalog;
    if (cat.count + static_cast<int>(configs.size()) > kMaxConfigs)
        return Refuse(r, std::to_string(configs.size()) + " new configurations do not fit: there are " +
                             std::to_string(cat.count) + ", and there can be " + std::to_string(kMaxConfigs));
    ChangeSet changes;
    std::string done;
    for (const NewConfiguration& c : configs) {
        const int n = cat.count + 1;
        cat.count = static_cast<int16_t>(n);
        cat.slots[n].setTitle(c.title);
        cat.slots[n].number = static_cast<int16_t>(n);
        for (const auto& [name, lines] : {std::pair{BatchFileName(n), &c.batch}, std::pair{DriverFileName(n), &c.driver}}) {
            const std::vector<std::string> used(lines->begin(),
                                                lines->begin() + static_cast<long>(CountedLines(*lines, room)));
            changes.push_back({name, FileBytes(used)});
        }
        if (!done.empty()) done += "\n";
        done += std::string(dryRun ? "would add" : "added") + " configuration " + std::to_string(n) + ": " +
                Cp437ToUtf8(c.title);
        if (dryRun)
            done += " (" + std::to_string(c.batch.size()) + " batch lines, " + std::to_string(c.driver.size()) +
                    " driver lines)";
    }
    if (dryRun) {
        r.out += done + "\n";
        return r;
    }
    changes.push_back({kCatalogFile, CatalogBytes(cat)});
    return Conclude(r, changes, done);
}

// import-menu --freedos: one configuration per choice of an FDCONFIG.SYS;
// each choice's batch file is the one its own SHELL line names.
CommandResult ImportFreedos(const CommandLine& cmd) {
    CommandResult r;
    const std::string shown = cmd.configFile.empty() ? kFreedosDriverFile : cmd.configFile;
    const HostEncoding encoding = cmd.cp437 ? HostEncoding::Cp437 : HostEncoding::Utf8;
    std::vector<std::string> driver;
    bool missing = false;
    if (cmd.configFile.empty()) {
        if (!DriveTextLines(kFreedosDriverFile, driver, missing, r)) return r;
        if (missing) return Refuse(r, "the drive has no FDCONFIG.SYS to take a menu from");
    } else if (!HostLines(cmd.configFile, encoding, driver, r)) {
        return r;
    }
    std::vector<FreedosChoice> choices;
    ImportFault fault;
    if (!FreedosChoices(driver, choices, fault)) {
        const std::string where = shown + (fault.line ? ":" + std::to_string(fault.line) : std::string());
        return Refuse(r, Cp437ToUtf8(where + ": " + fault.message) + "; nothing imported");
    }
    std::vector<std::vector<std::string>> batches(1);
    if (!cmd.autoexecFile.empty()) {
        if (!HostLines(cmd.autoexecFile, encoding, batches[0], r)) return r;
    } else {
        batches.clear();
        for (const FreedosChoice& c : choices) {
            const std::string path = ShellBatchPath(c.driver);
            std::string name;
            if (!RootBatchName(path, name))
                return Refuse(r, Cp437ToUtf8(shown + ": choice " + std::string(1, c.digit) + " runs " + path +
                                             ", which is not in the root of drive C:") + "; nothing imported");
            batches.emplace_back();
            if (!DriveTextLines(name, batches.back(), missing, r)) return r;
        }
    }
    std::vector<NewConfiguration> made;
    for (const MenuConfig& c : ImportFreedosMenu(choices, batches))
        made.push_back({TitleFromMenu(c.title), c.batch, c.driver});
    return AddConfigurations(made, cmd.dryRun);
}

}  // namespace

void NoteFreedosRoot(CommandResult& r, const char* what) {
    if (!FileExists(kFreedosDriverFile)) return;
    r.err += std::string("boot-deck: the root holds FDCONFIG.SYS: FreeDOS reads it and not the CONFIG.SYS ") + what +
             " (--freedos works on FDCONFIG.SYS)\n";
}

bool FreedosRootPairOf(const std::string& driverFile, RootPair& root, CommandResult& r) {
    std::vector<std::string> driver;
    bool missing = false;
    std::string batch;
    if (!DriveTextLines(driverFile, driver, missing, r) || !FreedosBatchOf(driver, DiskSpelling(driverFile), batch, r))
        return false;
    root = FreedosRootPair(batch);
    return true;
}

CommandResult ImportMenuCommand(const CommandLine& cmd) {
    if (cmd.freedos) return ImportFreedos(cmd);
    CommandResult r;
    MenuPair menu;
    const std::string configShown = cmd.configFile.empty() ? kRootDriverShown : cmd.configFile;
    bool missing = false;
    const HostEncoding encoding = cmd.cp437 ? HostEncoding::Cp437 : HostEncoding::Utf8;
    if (cmd.configFile.empty()) {
        if (!DriveTextLines(kRootDriverFile, menu.config, missing, r)) return r;
        if (missing) {
            Refuse(r, "the drive has no CONFIG.SYS to take a menu from");
            return r;
        }
    } else if (!HostLines(cmd.configFile, encoding, menu.config, r)) {
        return r;
    }
    if (cmd.autoexecFile.empty() ? !DriveTextLines(kRootBatchFile, menu.autoexec, missing, r)
                                 : !HostLines(cmd.autoexecFile, encoding, menu.autoexec, r))
        return r;

    std::vector<MenuConfig> configs;
    std::vector<MenuNotice> warnings;
    ImportFault fault;
    auto where = [&](int line) { return configShown + (line ? ":" + std::to_string(line) : std::string()); };
    if (!ImportMenu(menu, static_cast<size_t>(kMaxConfigs), configs, warnings, fault)) {
        Refuse(r, Cp437ToUtf8(where(fault.line) + ": " + fault.message) + "; nothing imported");
        return r;
    }
    for (const MenuNotice& w : warnings) r.err += "boot-deck: " + Cp437ToUtf8(where(w.line) + ": " + w.message) + "\n";
    std::vector<NewConfiguration> made;
    for (const MenuConfig& c : configs) made.push_back({TitleFromMenu(c.title), c.batch, c.driver});
    CommandResult added = AddConfigurations(made, cmd.dryRun);
    added.err = r.err + added.err;
    return added;
}

CommandResult WriteMenuPair(const CommandLine& cmd, const MenuPair& pair, const RootPair& root,
                            const std::string& what, CommandResult& r);
CommandResult ExportFreedos(const CommandLine& cmd, const std::vector<MenuConfig>& configs);

CommandResult ExportMenuCommand(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const ConfigCatalog& catalog = view.catalog;
    const bool firstRun = view.firstRun;
    std::vector<long> numbers = cmd.numbers;
    if (numbers.empty())
        for (int n = 1; n <= catalog.count; ++n) numbers.push_back(n);
    std::vector<long> chosen;
    for (long n : numbers) {
        if (!KnownNumber(catalog, n, r)) return r;
        if (std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    }
    if (cmd.defaultNumber && std::find(chosen.begin(), chosen.end(), cmd.defaultNumber) == chosen.end()) {
        Refuse(r, "--default " + std::to_string(cmd.defaultNumber) + " is not one of the configurations exported");
        return r;
    }

    std::vector<MenuConfig> configs;
    for (long number : chosen) {
        const int n = static_cast<int>(number);
        MenuConfig c;
        c.number = n;
        c.title = TrimTrailingSpaces(catalog.slots[n].titleText());
        bool missing = false;
        const std::string batch = firstRun ? kRootBatchFile : BatchFileName(n);
        const std::string driver = firstRun ? kRootDriverFile : DriverFileName(n);
        if (!DriveTextLines(batch, c.batch, missing, r) || !DriveTextLines(driver, c.driver, missing, r)) return r;
        configs.push_back(std::move(c));
    }
    if (cmd.freedos) return ExportFreedos(cmd, configs);
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> notes;
    if (!ExportMenu(configs, static_cast<int>(cmd.defaultNumber), static_cast<int>(cmd.timeout), pair, fault,
                    notes)) {
        const std::string file = fault.inBatch ? BatchFileName(fault.number) : DriverFileName(fault.number);
        Refuse(r, fault.number ? "configuration " + std::to_string(fault.number) +
                                     (fault.line ? ", " + DiskSpelling(file) + ":" + std::to_string(fault.line) : "") +
                                     ": " + Cp437ToUtf8(fault.message) + "; nothing exported"
                               : fault.message + "; nothing exported");
        return r;
    }
    for (const std::string& note : notes) r.err += "boot-deck: " + note + "\n";

    const std::string what = "a menu of " + std::to_string(configs.size()) + " configuration" +
                             (configs.size() == 1 ? "" : "s");
    if (cmd.toRoot) NoteFreedosRoot(r, "being installed");
    return WriteMenuPair(cmd, pair, RootPair(), what, r);
}

CommandResult WriteMenuPair(const CommandLine& cmd, const MenuPair& pair, const RootPair& root,
                            const std::string& what, CommandResult& r) {
    if (cmd.toRoot) {
        ConfigCatalog writing;
        if (!LoadCatalog(writing)) {
            Refuse(r, std::string("cannot write the catalogue ") + kCatalogFile);
            return r;
        }
        for (const auto& [name, lines] : {std::pair{kStagedBatch, &pair.autoexec}, std::pair{kStagedDriver, &pair.config}}) {
            int32_t count = static_cast<int32_t>(lines->size());
            if (WriteLineArray(name, *lines, count) != 0) {
                Refuse(r, std::string(name) + ": " + ErrorText(LastError()) + "; nothing installed");
                DeleteFile(kStagedBatch);
                DeleteFile(kStagedDriver);
                return r;
            }
        }
        const WholeInstall done = InstallWholePair(writing, kStagedBatch, kStagedDriver, "the menu's", root);
        DeleteFile(kStagedBatch);
        DeleteFile(kStagedDriver);
        ReportInstall(r, done, what);
        return r;
    }
    if (!cmd.configFile.empty()) {
        if (WriteHost(cmd.configFile, Utf8Text(pair.config, "\r\n"), r) &&
            WriteHost(cmd.autoexecFile, Utf8Text(pair.autoexec, "\r\n"), r))
            r.out += "wrote " + what + " to " + cmd.configFile + " and " + cmd.autoexecFile + "\n";
        return r;
    }
    r.out += "==> " + root.driverShown + " <==\n" + Utf8Text(pair.config, "\n") + "==> " + root.batchShown + " <==\n" +
             Utf8Text(pair.autoexec, "\n");
    return r;
}

// export-menu --freedos: one FDCONFIG.SYS and the batch file its shell runs.
CommandResult ExportFreedos(const CommandLine& cmd, const std::vector<MenuConfig>& configs) {
    CommandResult r;
    MenuPair pair;
    ExportFault fault;
    if (!ExportFreedosMenu(configs, static_cast<int>(cmd.defaultNumber), static_cast<int>(cmd.timeout), pair, fault)) {
        std::string where;
        if (fault.number) where = "configuration " + std::to_string(fault.number) + ", ";
        if (fault.line) where += DiskSpelling(DriverFileName(fault.number)) + ":" + std::to_string(fault.line) + ": ";
        return Refuse(r, Cp437ToUtf8(where + fault.message) + "; nothing exported");
    }
    std::string batch;
    if (!FreedosBatchOf(pair.config, "the menu's FDCONFIG.SYS", batch, r)) return r;
    const std::string what = "a FreeDOS menu of " + std::to_string(configs.size()) + " configuration" +
                             (configs.size() == 1 ? "" : "s");
    return WriteMenuPair(cmd, pair, FreedosRootPair(batch), what, r);
}

CommandResult CheckCommand(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    std::string batch = kRootBatchFile, driver = cmd.freedos ? kFreedosDriverFile : kRootDriverFile;
    if (cmd.root && !cmd.freedos) NoteFreedosRoot(r, "checked here");
    if (!cmd.root) {
        if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, cmd.number, r)) return r;
        if (!view.firstRun) {
            batch = BatchFileName(static_cast<int>(cmd.number));
            driver = DriverFileName(static_cast<int>(cmd.number));
        }
    }
    std::vector<Finding> found;
    if (!FindingsOf(batch, driver, found, r, cmd.freedos, cmd.root)) return r;
    if (cmd.json) {
        r.out += "[";
        for (size_t i = 0; i < found.size(); ++i) {
            const Finding& f = found[i];
            r.out += i ? ",\n  {\"file\": " : "\n  {\"file\": ";
            AppendJsonString(r.out, Cp437ToUtf8(f.file));
            r.out += ", \"line\": " + std::to_string(f.line) + ", \"message\": ";
            AppendJsonString(r.out, Cp437ToUtf8(f.message));
            r.out += std::string(", \"fault\": ") + (f.note ? "false" : "true") + "}";
        }
        r.out += found.empty() ? "]\n" : "\n]\n";
    } else {
        r.out += FindingText(found);
    }
    r.status = HasFaults(found) ? 1 : 0;
    return r;
}

std::string ConfigurationFindings(int n, bool freedos) {
    CommandResult r;
    std::vector<Finding> found;
    if (!FindingsOf(BatchFileName(n), DriverFileName(n), found, r, freedos)) return r.err;
    return FindingText(found);
}

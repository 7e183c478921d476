// import-menu and export-menu: configurations from and to one DOS start-up
// menu pair (DOS 6's CONFIG.SYS and AUTOEXEC.BAT, or FreeDOS's).
#include <algorithm>
#include <cstdio>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/exit_status.h"
#include "dos/dos_text.h"
#include "dos/freedos_menu.h"
#include "dos/menu_exchange.h"
#include "services/cp437_text.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/host_text.h"
#include "store/new_config.h"

namespace {

// Turns a DOS menu pair into numbered configurations and configurations back into such a pair.
// Import takes the lines from the drive's root or from host files, has them split into choices,
// and passes titles and lines to AddConfigurations, which checks the limits and makes one change
// or, on a dry run, only reports. Export gathers the chosen configurations, has one pair made of
// them, and gives it to WriteMenuPair to install, write to host files or print. Menu text is code
// page 437 throughout and becomes UTF-8 for messages, printing and host files.
long DefaultOf(const CommandArgs& a) { return a.number("--default").value_or(0); }
// An absent --timeout is -1 because 0 seconds is a valid value; for --default 0 can mean absent,
// as configurations are numbered from 1.
long TimeoutOf(const CommandArgs& a) { return a.number("--timeout").value_or(-1); }

// A title from menu text: control characters as blanks.
std::string TitleFromMenu(std::string title) {
    // The cast matters where char is signed: code page 437 letters from 0x80 up would be negative
    // there and be blanked as control characters. Trimming comes last, so "GAMES" with a tab after
    // it ends as "GAMES".
    for (char& c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return std::string(TrimTrailingSpaces(title));
}

// What either importer hands to AddConfigurations. It has no number, because that depends on how
// many configurations the catalogue holds by then.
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
    // Every file of every configuration is measured before the catalogue is opened, so one that is
    // too long refuses the whole import.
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
    // A dry run takes its catalogue from the read-only view, a real one through LoadForWriting;
    // from here on both use the same code, so the numbers a dry run shows come from the same
    // steps.
    if (dryRun ? !ViewCatalog(view, r) : !LoadForWriting(cat, r)) return r;
    if (dryRun) cat = view.catalog;
    // All or none: with 48 present and a limit of 50, three new ones are refused together instead
    // of two being added. It also keeps the slot numbers below within the limit.
    if (cat.count + static_cast<int>(configs.size()) > kMaxConfigs)
        return Refuse(r, std::to_string(configs.size()) + " new configurations do not fit: there are " +
                             std::to_string(cat.count) + ", and there can be " + std::to_string(kMaxConfigs));
    ChangeSet changes;
    std::string done;
    for (const NewConfiguration& c : configs) {
        // The count grows with each turn, so with 4 present the new ones become 5, 6 and so on.
        // This changes only the copy in memory.
        const int n = cat.count + 1;
        cat.count = static_cast<int16_t>(n);
        cat.slots[n].setTitle(c.title);
        cat.slots[n].number = static_cast<int16_t>(n);
        for (const auto& [name, lines] : {std::pair{BatchFileName(n), &c.batch}, std::pair{DriverFileName(n), &c.driver}}) {
            // The same count as in the check above, so what is written is what was measured.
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
    // The change set is dropped here; Conclude is never reached on a dry run.
    if (dryRun) {
        r.out += done + "\n";
        return r;
    }
    // Added once, after the loop, when cat holds all the new titles and the final count.
    changes.push_back({kCatalogFile, CatalogBytes(cat)});
    return Conclude(r, changes, done);
}

// import-menu --freedos: one configuration per choice of an FDCONFIG.SYS;
// each choice's batch file is the one its own SHELL line names.
CommandResult ImportFreedos(const CommandArgs& args) {
    CommandResult r;
    const std::string shown = args.file("--config").empty() ? kFreedosDriverFile : args.file("--config");
    const HostEncoding encoding = args.given("--cp437") ? HostEncoding::Cp437 : HostEncoding::Utf8;
    std::vector<std::string> driver;
    bool missing = false;
    // Only the drive's own FDCONFIG.SYS can be reported as missing this way; a host file that
    // cannot be read is refused by HostLines.
    if (args.file("--config").empty()) {
        if (!DriveTextLines(kFreedosDriverFile, driver, missing, r)) return r;
        if (missing) return Refuse(r, "the drive has no FDCONFIG.SYS to take a menu from");
    } else if (!HostLines(args.file("--config"), encoding, driver, r)) {
        return r;
    }
    std::vector<FreedosChoice> choices;
    ImportFault fault;
    if (!FreedosChoices(driver, choices, fault)) {
        const std::string where = shown + (fault.line ? ":" + std::to_string(fault.line) : std::string());
        return Refuse(r, Cp437ToUtf8(where + ": " + fault.message) + "; nothing imported");
    }
    // Either one batch file for all choices or one for each, in the order of choices. With
    // --autoexec the single entry is filled and the SHELL lines are not followed; without it the
    // list is emptied and built up again.
    std::vector<std::vector<std::string>> batches(1);
    if (!args.file("--autoexec").empty()) {
        if (!HostLines(args.file("--autoexec"), encoding, batches[0], r)) return r;
    } else {
        batches.clear();
        for (const FreedosChoice& c : choices) {
            const std::string path = ShellBatchPath(c.driver);
            std::string name;
            // One choice whose batch file lies outside the root refuses the whole import, since
            // the file could not be read by a root name.
            if (!RootBatchName(path, name))
                return Refuse(r, Cp437ToUtf8(shown + ": choice " + std::string(1, c.digit) + " runs " + path +
                                             ", which is not in the root of drive C:") + "; nothing imported");
            batches.emplace_back();
            // The entry is made before the read so that its place matches the choice's. A batch
            // file that is not there does not stop the import: missing is not tested here.
            if (!DriveTextLines(name, batches.back(), missing, r)) return r;
        }
    }
    std::vector<NewConfiguration> made;
    for (const MenuConfig& c : ImportFreedosMenu(choices, batches))
        made.push_back({TitleFromMenu(c.title), c.batch, c.driver});
    return AddConfigurations(made, args.given("--dry-run"));
}

CommandResult RunImportMenu(const CommandArgs& args) {
    if (args.given("--freedos")) return ImportFreedos(args);
    CommandResult r;
    MenuPair menu;
    const std::string configShown = args.file("--config").empty() ? kRootDriverShown : args.file("--config");
    bool missing = false;
    const HostEncoding encoding = EncodingOf(args);
    if (args.file("--config").empty()) {
        if (!DriveTextLines(kRootDriverFile, menu.config, missing, r)) return r;
        // CONFIG.SYS is required because the menu is in it. The same flag is not tested after
        // AUTOEXEC.BAT below, so a drive without that file can still be imported.
        if (missing) {
            Refuse(r, "the drive has no CONFIG.SYS to take a menu from");
            return r;
        }
    } else if (!HostLines(args.file("--config"), encoding, menu.config, r)) {
        return r;
    }
    if (args.file("--autoexec").empty() ? !DriveTextLines(kRootBatchFile, menu.autoexec, missing, r)
                                 : !HostLines(args.file("--autoexec"), encoding, menu.autoexec, r))
        return r;

    std::vector<MenuConfig> configs;
    std::vector<MenuNotice> warnings;
    ImportFault fault;
    auto where = [&](int line) { return configShown + (line ? ":" + std::to_string(line) : std::string()); };
    if (!ImportMenu(menu, static_cast<size_t>(kMaxConfigs), configs, warnings, fault, args.given("--split-batch"))) {
        Refuse(r, Cp437ToUtf8(where(fault.line) + ": " + fault.message) + "; nothing imported");
        return r;
    }
    // Warnings do not stop the import; a fault has returned already, and then none of them is
    // shown.
    for (const MenuNotice& w : warnings) r.err += "boot-deck: " + Cp437ToUtf8(where(w.line) + ": " + w.message) + "\n";
    std::vector<NewConfiguration> made;
    for (const MenuConfig& c : configs) made.push_back({TitleFromMenu(c.title), c.batch, c.driver});
    CommandResult added = AddConfigurations(made, args.given("--dry-run"));
    // AddConfigurations makes a result of its own, so the warnings held in r are put in front of
    // its messages; status and output are those of the adding.
    added.err = r.err + added.err;
    return added;
}

// Declared ahead because RunExportMenu calls it before its body. The caller's root pair decides
// both where the menu is installed and which names head the printed form.
CommandResult WriteMenuPair(const CommandArgs& args, const MenuPair& pair, const RootPair& root,
                            const std::string& what, CommandResult& r);
CommandResult ExportFreedos(const CommandArgs& args, const std::vector<MenuConfig>& configs);

CommandResult RunExportMenu(const CommandArgs& args) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const ConfigCatalog& catalog = view.catalog;
    const bool firstRun = view.firstRun;
    std::vector<long> numbers = args.numbers;
    // No numbers on the command line means every configuration, in catalogue order.
    if (numbers.empty())
        for (int n = 1; n <= catalog.count; ++n) numbers.push_back(n);
    std::vector<long> chosen;
    for (long n : numbers) {
        // Each number must be known before it is used as a slot index below. Repeats are dropped
        // and the first mention sets the order, so 3 1 3 exports 3 and then 1.
        if (!KnownNumber(catalog, n, r)) return r;
        if (std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
    }
    // The default has to be among the chosen ones, not merely in the catalogue; 0 means none was
    // given and skips the test.
    if (DefaultOf(args) && std::find(chosen.begin(), chosen.end(), DefaultOf(args)) == chosen.end()) {
        Refuse(r, "--default " + std::to_string(DefaultOf(args)) + " is not one of the configurations exported");
        return r;
    }

    std::vector<MenuConfig> configs;
    for (long number : chosen) {
        const int n = static_cast<int>(number);
        MenuConfig c;
        c.number = n;
        c.title = TrimTrailingSpaces(catalog.slots[n].titleText());
        bool missing = false;
        // On a first run the view's configuration is read from the root pair instead of from
        // numbered files.
        const std::string batch = firstRun ? kRootBatchFile : BatchFileName(n);
        const std::string driver = firstRun ? kRootDriverFile : DriverFileName(n);
        // Only a failed read stops the export; missing is not looked at, so an absent file is no
        // error.
        if (!DriveTextLines(batch, c.batch, missing, r) || !DriveTextLines(driver, c.driver, missing, r)) return r;
        configs.push_back(std::move(c));
    }
    if (args.given("--freedos")) return ExportFreedos(args, configs);
    MenuPair pair;
    ExportFault fault;
    std::vector<std::string> notes;
    if (!ExportMenu(configs, static_cast<int>(DefaultOf(args)), static_cast<int>(TimeoutOf(args)), pair, fault,
                    notes)) {
        // Used only when the fault names a configuration; inBatch picks which of its two files the
        // line number refers to. Without a number the message stands alone.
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
    // Only an install touches the root, so printing or writing to host files brings no notice.
    if (args.given("--to-root")) NoteFreedosRoot(r, "being installed");
    return WriteMenuPair(args, pair, RootPair(), what, r);
}

CommandResult WriteMenuPair(const CommandArgs& args, const MenuPair& pair, const RootPair& root,
                            const std::string& what, CommandResult& r) {
    // The three ways out are tried in turn: the root pair, two host files, then standard output.
    // The entry's check has already refused asking for the first two together.
    if (args.given("--to-root")) {
        ConfigCatalog writing;
        // The install takes the catalogue, so a failure here returns before any leftover is
        // deleted or the root pair is touched.
        if (!LoadCatalog(writing)) {
            Refuse(r, std::string("cannot write the catalogue ") + kCatalogFile);
            return r;
        }
        // Installed from memory; the pair an older run staged on the drive
        // is only cleared away.
        for (const char* leftover : kOldMenuPairFiles)
            if (FileExists(leftover)) DeleteFile(leftover);
        auto bytes = [](const std::vector<std::string>& lines) {
            return LineArrayText(lines, static_cast<int32_t>(lines.size()));
        };
        ReportInstall(r, InstallWholeBytes(writing, bytes(pair.autoexec), bytes(pair.config), root), what);
        return r;
    }
    if (!args.file("--config").empty()) {
        const std::string config = args.file("--config"), autoexec = args.file("--autoexec");
        // Compared as files and not as texts, since two spellings can lead to one file and the
        // second write would then replace the first.
        if (SameHostFile(config, autoexec)) {
            Refuse(r, "--config " + config + " and --autoexec " + autoexec + " name one file; give two; nothing written");
            // Set after Refuse so that this is the status returned: the arguments are at fault,
            // not the drive.
            r.status = kExitBadStart;
            return r;
        }
        std::string error;
        // Host files get the CR LF line ends DOS uses; the printed form below uses plain newlines
        // for the terminal.
        if (!WriteHostFilePair(config, Utf8Text(pair.config, "\r\n"), autoexec, Utf8Text(pair.autoexec, "\r\n"), error))
            return Refuse(r, error);
        r.out += "wrote " + what + " to " + config + " and " + autoexec + "\n";
        return r;
    }
    r.out += "==> " + root.driverShown + " <==\n" + Utf8Text(pair.config, "\n") + "==> " + root.batchShown + " <==\n" +
             Utf8Text(pair.autoexec, "\n");
    return r;
}

// export-menu --freedos: one FDCONFIG.SYS and the batch file its shell runs.
CommandResult ExportFreedos(const CommandArgs& args, const std::vector<MenuConfig>& configs) {
    CommandResult r;
    MenuPair pair;
    ExportFault fault;
    if (!ExportFreedosMenu(configs, static_cast<int>(DefaultOf(args)), static_cast<int>(TimeoutOf(args)), pair, fault)) {
        std::string where;
        // An FDCONFIG.SYS fault is placed in the driver file, so only that name is needed;
        // configuration and line are each left out when 0.
        if (fault.number) where = "configuration " + std::to_string(fault.number) + ", ";
        if (fault.line) where += DiskSpelling(DriverFileName(fault.number)) + ":" + std::to_string(fault.line) + ": ";
        return Refuse(r, Cp437ToUtf8(where + fault.message) + "; nothing exported");
    }
    std::string batch;
    // The batch file's name is taken from the SHELL lines of the menu just made, so the second
    // file goes where FreeDOS will look for it. Choices that name different files are refused
    // before anything is written.
    if (!FreedosBatchOf(pair.config, "the menu's FDCONFIG.SYS", batch, r)) return r;
    const std::string what = "a FreeDOS menu of " + std::to_string(configs.size()) + " configuration" +
                             (configs.size() == 1 ? "" : "s");
    return WriteMenuPair(args, pair, FreedosRootPair(batch), what, r);
}

}  // namespace

CommandEntry ImportMenuEntry() {
    return {.name = "import-menu",
            .usage = {{"[--config FILE] [--autoexec FILE] [--charset NAME | --cp437] [--dry-run] [--split-batch] [--freedos]",
                       "one configuration per choice of a DOS menu CONFIG.SYS\nand its AUTOEXEC.BAT (default: the drive's root pair)"}},
            .options = {{"--autoexec", OptionKind::File},
                        {"--config", OptionKind::File},
                        {"--dry-run", OptionKind::Flag},
                        {"--split-batch", OptionKind::Flag},
                        kCharsetOption,
                        kCp437Option,
                        {"--freedos", OptionKind::Flag}},
            .check = EncodingRule,
            // A dry run says what would be made, and writes nothing.
            .writes = [](const CommandArgs& a) { return !a.given("--dry-run"); },
            .run = RunImportMenu,
            .rootPair = true};
}

CommandEntry ExportMenuEntry() {
    return {.name = "export-menu",
            .usage = {{"[N...] [--default N] [--timeout SECONDS] [--to-root | --config FILE --autoexec FILE] [--freedos]", "configurations N... (default: all) as one menu pair,\ninstalled as select installs, written to FILEs, or shown"}},
            .options = {{"--autoexec", OptionKind::File},
                        {"--config", OptionKind::File},
                        {"--to-root", OptionKind::Flag},
                        {"--default", OptionKind::Number},
                        {"--timeout", OptionKind::Number},
                        {"--freedos", OptionKind::Flag}},
            .mostNumbers = -1,
            .check = [](const CommandArgs& a) -> std::string {
                // Past this test the two are given together or not at all, so the next one needs
                // to look at --autoexec alone, and WriteMenuPair at --config alone.
                if (a.given("--autoexec") != a.given("--config")) return "give --config FILE and --autoexec FILE together";
                if (a.given("--autoexec") && a.given("--to-root"))
                    return "give --to-root or --config and --autoexec, not both";
                // An absent --timeout is -1 and passes.
                if (TimeoutOf(a) > 90) return "--timeout takes 0 to 90 seconds, as DOS does";
                return "";
            },
            // Only an install over the root pair changes the drive; shown or
            // written to host files, the menu only reads it.
            .writes = [](const CommandArgs& a) { return a.given("--to-root"); },
            .run = RunExportMenu,
            .rootPair = true};
}

/*
 * Carries out the commands of the command line on the attached drive. RunCommand is the way in: it
 * first settles a change that an earlier run left half done, then hands the command to the
 * function for its kind, which builds and returns one CommandResult. Helpers that return false
 * have already put their reason in that result. Commands look at the catalogue through
 * ViewCatalog, and those here that install or add load it again with LoadForWriting once the
 * request has passed its checks.
 */
#include "cli/commands.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include "store/catalog.h"
#include "store/change_set.h"
#include "cli/command_support.h"
#include "store/config_files.h"
#include "store/config_header.h"
#include "store/host_text.h"
#include "store/install.h"
#include "store/kept_pairs.h"
#include "cli/manage_commands.h"
#include "cli/menu_commands.h"
#include "store/new_config.h"
#include "codes/dos_errors.h"
#include "codes/exit_status.h"
#include "services/cp437_text.h"
#include "services/file_compare.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "services/line_reader.h"
#include "services/text_diff.h"

namespace {

// The root pair configuration n installs over as FreeDOS's; false (not
// compared) when its SHELL line leads out of the root.
bool FreedosRootOf(int n, RootPair& root) {
    // The reason for a refusal is dropped here: the comparison needs the yes or no alone, and one
    // configuration's SHELL line must not fail the whole list.
    CommandResult ignored;
    return FreedosRootPairOf(DriverFileName(n), root, ignored);
}

// --- list

// When the pair was kept: its files keep the root files' time, so the
// time of the root file that was replaced (local time).
std::string KeptDate(const KeptPair& pair) {
    timespec t{};
    if (FileTime(pair.hasBatch ? pair.batch : pair.driver, t) != 0) return "unknown date";
    std::tm local{};
    const time_t seconds = t.tv_sec;
    localtime_r(&seconds, &local);
    // With a four-digit year the text has 4 + 5 * 2 + 5 = 19 characters, so it fits with its final
    // zero.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

CommandResult ListKept(const std::vector<KeptPair>& pairs, bool json) {
    CommandResult r;
    if (!json) {
        for (const KeptPair& p : pairs)
            r.out += "kept " + std::to_string(p.number) + ": " + KeptPairFiles(p) + " of " + KeptDate(p) + "\n";
        return r;
    }
    r.out += "[";
    for (size_t i = 0; i < pairs.size(); ++i) {
        const KeptPair& p = pairs[i];
        r.out += i == 0 ? "\n" : ",\n";
        r.out += "  {\"number\": " + std::to_string(p.number) + ", \"date\": ";
        AppendJsonString(r.out, KeptDate(p));
        r.out += ", \"autoexec\": ";
        // The key stays, with null, when the pair lacks this file, so a reader of the JSON finds
        // the same keys in each object.
        if (p.hasBatch) AppendJsonString(r.out, DiskSpelling(p.batch));
        else r.out += "null";
        r.out += ", \"config\": ";
        if (p.hasDriver) AppendJsonString(r.out, DiskSpelling(p.driver));
        else r.out += "null";
        r.out += "}";
    }
    r.out += pairs.empty() ? "]\n" : "\n]\n";
    return r;
}

CommandResult List(const CommandLine& cmd) {
    CommandResult r;
    std::vector<KeptPair> pairs;
    // The kept pairs are read first because --kept needs nothing else: it returns before the
    // catalogue is opened, so it works even when that cannot be read.
    if (!ListKeptPairs(pairs)) return Refuse(r, "cannot look for kept pairs: " + ErrorText(LastError()));
    if (cmd.kept) return ListKept(pairs, cmd.json);
    PrefetchConfigurationFiles(0);
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const ConfigCatalog& cat = view.catalog;
    // Several configurations may be marked at once, since those with equal files match the root
    // pair equally.
    std::vector<int> installed;
    if (view.firstRun) {
        // Configuration 1 would be the root pair itself, when there is one.
        const bool roots = FileExists(kRootBatchFile) || FileExists(kRootDriverFile);
        if (LastError()) return Refuse(r, "cannot look for the root files: " + ErrorText(LastError()));
        if (roots) installed = {1};
    }
    else if (const int unreadable = InstalledConfigurations(cat, installed, cmd.freedos ? FreedosRootOf : nullptr))
        return Refuse(r, "cannot compare configuration " + std::to_string(unreadable) +
                             "'s files with the root files: " + ErrorText(LastError()));
    auto isInstalled = [&](int n) { return std::find(installed.begin(), installed.end(), n) != installed.end(); };

    if (cmd.json) {
        r.out += "[";
        for (int n = 1; n <= cat.count; ++n) {
            r.out += n == 1 ? "\n" : ",\n";
            r.out += "  {\"number\": " + std::to_string(n) + ", \"title\": ";
            AppendJsonString(r.out, ShownTitle(cat.slots[n]));
            r.out += std::string(", \"installed\": ") + (isInstalled(n) ? "true" : "false") + ", \"autoexec\": ";
            AppendJsonString(r.out, DiskSpelling(BatchFileName(n)));
            r.out += ", \"config\": ";
            AppendJsonString(r.out, DiskSpelling(DriverFileName(n)));
            r.out += "}";
        }
        r.out += "\n]\n";
        return r;
    }
    for (int n = 1; n <= cat.count; ++n) {
        char head[16];
        // Configuration 7, installed, gives "  7 * ": six characters, and still six for any number
        // up to 999, so the titles line up.
        std::snprintf(head, sizeof head, "%3d %c ", n, isInstalled(n) ? '*' : ' ');
        r.out += head + ShownTitle(cat.slots[n]) + "\n";
    }
    for (const KeptPair& p : pairs)
        r.out += "kept " + std::to_string(p.number) + ": " + KeptPairFiles(p) + " of " + KeptDate(p) + "\n";
    return r;
}

// --- show

CommandResult Show(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, cmd.number, r)) return r;
    const int n = static_cast<int>(cmd.number);
    // Before a first run, configuration 1 would be the root pair.
    const std::string batch = view.firstRun ? kRootBatchShown : BatchFileName(n);
    const std::string driver = view.firstRun ? kRootDriverShown : DriverFileName(n);
    std::vector<std::string> files;
    if (cmd.part != ShowPart::Driver) files.push_back(batch);
    if (cmd.part != ShowPart::Batch) files.push_back(driver);
    for (const std::string& name : files) {
        if (files.size() > 1) {
            // A file may end without a line feed; one is added here so that the second heading
            // starts its own line. With a single file neither heading nor extra byte is put in, so
            // raw output is exactly the bytes read.
            if (!r.out.empty() && r.out.back() != '\n') r.out += '\n';
            r.out += "==> " + name + " <==\n";
        }
        std::string bytes;
        const int err = ReadWholeFile(name, bytes);
        // What was read goes out before the error is looked at, and the loop goes on, so a failing
        // first file still leaves the second shown. The status is then a refusal.
        r.out += cmd.raw ? bytes : TextAsUtf8(bytes);
        if (err) Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(err)));
    }
    return r;
}

// --- diff

// N's two files against M's, or against the root pair.
CommandResult Diff(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    // Refuse sets the status of a refusal, 1, which here would read as "the files differ"; trouble
    // therefore replaces it with 2, as diff itself does.
    auto trouble = [&](const std::string& reason) {
        Refuse(r, reason);
        r.status = 2;
        return r;
    };
    if (!ViewCatalog(view, r)) {
        r.status = 2;
        return r;
    }
    // A missing second number is replaced by 1, which passes whenever the catalogue has a
    // configuration, so one loop serves both forms.
    for (long n : {cmd.number, cmd.second.value_or(1)})
        if (n < 1 || n > view.catalog.count) {
            return trouble("no configuration " + std::to_string(n) + " (there are " +
                           std::to_string(view.catalog.count) + ")");
        }
    // Before a first run, configuration 1 would be the root pair.
    auto name = [&](long n, bool batch) {
        if (view.firstRun) return std::string(batch ? kRootBatchShown : kRootDriverShown);
        return batch ? BatchFileName(static_cast<int>(n)) : DriverFileName(static_cast<int>(n));
    };
    // BOOTDECK_DOS=freedos: the FreeDOS root pair N would be installed over.
    std::string rootBatch = kRootBatchShown, rootDriver = kRootDriverShown;
    // The FreeDOS pair matters only against the root: with a second number both sides are
    // configurations, and before a first run both sides are the plain root files.
    if (cmd.freedos && !cmd.second && !view.firstRun) {
        RootPair root;
        if (!FreedosRootPairOf(DriverFileName(static_cast<int>(cmd.number)), root, r)) {
            r.status = 2;
            return r;
        }
        rootBatch = root.batch;
        rootDriver = root.driver;
    }
    r.status = 0;
    for (bool batch : {true, false}) {
        const std::string a = name(cmd.number, batch);
        const std::string b = cmd.second ? name(*cmd.second, batch) : batch ? rootBatch : rootDriver;
        std::string textA, textB;
        for (auto [file, text] : {std::pair{&a, &textA}, std::pair{&b, &textB}}) {
            std::string bytes;
            const int err = ReadWholeFile(*file, bytes);
            // A missing file counts as empty, so its counterpart shows up as wholly added or
            // removed instead of ending the command.
            if (err && err != dos::kFileNotFound) return trouble(*file + ": " + ErrorText(static_cast<int16_t>(err)));
            *text = TextAsUtf8(bytes);
        }
        const TextDiff d = UnifiedDiff(textA, textB, DiskSpelling(a), DiskSpelling(b));
        if (d.status > 1) return trouble(d.error);
        r.out += d.out;
        // The larger status wins: a batch file that matches (0) and a driver file that differs (1)
        // end with 1.
        r.status = std::max(r.status, d.status);
    }
    return r;
}

// --- select

CommandResult Select(const CommandLine& cmd) {
    CommandResult r;
    // 0 is passed when the number is not known yet or lies outside 1 to kMaxConfigs; the range
    // test also keeps an oversized long from the cast to int.
    PrefetchConfigurationFiles(cmd.title || cmd.number < 1 || cmd.number > kMaxConfigs ? 0 : static_cast<int>(cmd.number));
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    int f = 0;
    if (cmd.title) {
        std::string title;
        if (!TitleBytes(*cmd.title, title, r)) return r;
        // The title goes through a record so that it is compared in the form the catalogue holds.
        // One longer than kTitleLength is not looked up and ends as not found.
        ConfigRecord wanted;
        wanted.setTitle(title);
        std::vector<int> all;
        if (title.size() <= static_cast<size_t>(kTitleLength)) all = AllWithTitle(view.catalog, wanted.titleText());
        if (all.empty()) return Refuse(r, "no configuration is titled '" + *cmd.title + "'");
        if (all.size() > 1) {
            std::string numbers;
            // Numbers 2, 5 and 7 are joined as "2, 5 and 7": nothing before the first, " and "
            // before the last, a comma between. Two numbers give "2 and 5".
            for (size_t i = 0; i < all.size(); ++i)
                numbers += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + std::to_string(all[i]);
            return Refuse(r, "configurations " + numbers + " are all titled '" + *cmd.title +
                                 "'; select one by its number");
        }
        f = all.front();
        PrefetchConfigurationFiles(f);
    } else {
        if (!KnownNumber(view.catalog, cmd.number, r)) return r;
        f = static_cast<int>(cmd.number);
    }

    ConfigCatalog catalog;
    // The load for writing waits until the choice is settled, so a wrong number or title is
    // refused without creating a first-run catalogue. The number is tested again because it
    // indexes the catalogue loaded here, not the view.
    if (!LoadForWriting(catalog, r)) return r;
    if (f > catalog.count) return Refuse(r, "no configuration " + std::to_string(f));
    r.err += ConfigurationFindings(f, cmd.freedos);
    const std::string what = "configuration " + std::to_string(f) + ": " + ShownTitle(catalog.slots[f]);
    RootPair root;
    if (cmd.freedos && !FreedosRootPairOf(DriverFileName(f), root, r)) return r;
    if (!cmd.freedos) NoteFreedosRoot(r, "being installed");
    // restart is set only after a complete install: a refused or half-made one must not lead to a
    // restart.
    if (ReportInstall(r, InstallWhole(catalog, f, root), what)) r.restart = cmd.restart;
    return r;
}

// --- add and save-current

// The kept pair that save-current --from-kept [K] or drop-kept K names:
// without K, the only one.
bool ChosenKeptPair(const CommandLine& cmd, KeptPair& pair, CommandResult& r) {
    std::vector<KeptPair> pairs;
    if (!ListKeptPairs(pairs)) {
        Refuse(r, "cannot look for kept pairs: " + ErrorText(LastError()));
        return false;
    }
    // The two commands keep the pair's number in different fields: drop-kept in number, so k is
    // always set for it, and save-current in second, which may be empty.
    const std::optional<long> k = cmd.kind == CommandKind::DropKept ? std::optional<long>(cmd.number) : cmd.second;
    if (pairs.empty()) {
        Refuse(r, "there is no kept pair");
        return false;
    }
    if (!k && pairs.size() > 1) {
        Refuse(r, "which kept pair? there are " + std::to_string(pairs.size()) + " (list --kept); give its number");
        return false;
    }
    for (const KeptPair& p : pairs)
        if (!k || p.number == *k) {
            pair = p;
            return true;
        }
    Refuse(r, "no kept pair " + std::to_string(*k) + " (list --kept shows them)");
    return false;
}

// The lines of a host text file in code page 437, without a head of the
// program's own (the new file gets its own).
bool HostLines(const std::string& path, HostEncoding encoding, ConfigFileKind kind, std::vector<std::string>& lines,
               CommandResult& r) {
    std::string error;
    if (!ReadHostText(path, encoding, lines, error)) {
        Refuse(r, error);
        return false;
    }
    // Without this, a file that already carries a configuration's head would end up with two, and
    // the old one would use up lines of the limit.
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(OwnHeadSize(lines, kind)));
    return true;
}

std::string TooLong(const std::string& what, const std::string& count, size_t headSize) {
    return what + ": " + count + " lines; a configuration's file holds " + std::to_string(kTemplateLast + 1) +
           " lines, " + std::to_string(headSize) + " of them its own";
}

// The body lines fit after a head of `headSize` lines; trailing empty lines
// beyond do not count, as the editor would not save them.
bool FitsTemplate(const std::string& what, std::vector<std::string>& body, size_t headSize, CommandResult& r) {
    // kTemplateLast is the last index, hence the + 1: with a head of 3 lines, kTemplateLast - 2
    // lines remain. headSize must not exceed the whole, as the unsigned subtraction would wrap
    // round.
    const size_t room = static_cast<size_t>(kTemplateLast + 1) - headSize;
    body.resize(CountedLines(body, room));
    if (body.size() <= room) return true;
    Refuse(r, TooLong(what, std::to_string(body.size()), headSize));
    return false;
}

// The lines of a file on the drive, read as Add reads the default files (a
// missing file has none).
bool DriveLines(const std::string& name, std::vector<std::string>& body, size_t headSize, CommandResult& r) {
    LineArray lines(kLineArrayLast + 1);
    // Reading starts at index headSize, leaving the head's slots free, so the limit kTemplateLast
    // already accounts for the head. The copy below starts at the same index.
    const ReadLinesResult read = ReadLines(name, lines, static_cast<int>(headSize), kTemplateLast);
    body.clear();
    if (read.error == dos::kFileNotFound) return true;
    if (read.error) {
        Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(read.error)));
        return false;
    }
    // Empty lines past the limit are dropped without a word; one with text refuses the file, so no
    // text is cut off unnoticed.
    if (read.moreNonEmpty) {
        Refuse(r, TooLong(name, "more than " + std::to_string(kTemplateLast + 1 - static_cast<int>(headSize)), headSize));
        return false;
    }
    const auto first = lines.begin() + static_cast<long>(headSize);
    body.assign(first, first + read.linesRead);
    return true;
}

CommandResult AddNew(const CommandLine& cmd) {
    CommandResult r;
    std::string title;
    // cmd.title must be set, as it is dereferenced untested. Checking it first refuses a bad title
    // before any file is read.
    if (!NewTitle(*cmd.title, title, r)) return r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    if (view.catalog.count >= kMaxConfigs)
        return Refuse(r, "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be");

    // Heads for number 1 and an empty title are built just to count their lines; this relies on
    // the count being the same for the real number and title used below.
    const size_t batchHead = BatchTemplateHead(1, "").size(), driverHead = DriverTemplateHead(1, "").size();
    std::vector<std::string> batch, driver;
    KeptPair pair;
    if (cmd.kind == CommandKind::Add) {
        const HostEncoding encoding = cmd.cp437 ? HostEncoding::Cp437 : HostEncoding::Utf8;
        if (!HostLines(cmd.autoexecFile, encoding, ConfigFileKind::Batch, batch, r) ||
            !FitsTemplate(cmd.autoexecFile, batch, batchHead, r) ||
            !HostLines(cmd.configFile, encoding, ConfigFileKind::Driver, driver, r) ||
            !FitsTemplate(cmd.configFile, driver, driverHead, r))
            return r;
    } else if (cmd.fromKept) {
        if (!ChosenKeptPair(cmd, pair, r) || !DriveLines(pair.batch, batch, batchHead, r) ||
            !DriveLines(pair.driver, driver, driverHead, r))
            return r;
    } else {
        RootPair root;
        if (cmd.freedos && !FreedosRootPairOf(kFreedosDriverFile, root, r)) return r;
        if (!DriveLines(root.batch, batch, batchHead, r) || !DriveLines(root.driver, driver, driverHead, r)) return r;
    }

    ConfigCatalog cat;
    if (!LoadForWriting(cat, r)) return r;
    // The limit is tested again on the catalogue that will be written, before count + 1 is used as
    // an index into its slots.
    if (cat.count >= kMaxConfigs)
        return Refuse(r, "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be");
    const int n = cat.count + 1;
    cat.count = static_cast<int16_t>(n);
    cat.slots[n].setTitle(title);
    cat.slots[n].number = static_cast<int16_t>(n);
    const std::string padded = cat.slots[n].titleText();
    const std::string added = "added configuration " + std::to_string(n) + ": " + ShownTitle(cat.slots[n]);
    if (cmd.fromKept) {
        // The configuration and the pair's going, as a whole.
        ChangeSet changes = {{BatchFileName(n), ConfigFileBytes(BatchTemplateHead(n, padded), batch)},
                             {DriverFileName(n), ConfigFileBytes(DriverTemplateHead(n, padded), driver)},
                             {kCatalogFile, CatalogBytes(cat)}};
        // An entry without bytes stands for removal. Having it in the same set as the new files
        // ties the kept pair's going to the saving of its contents.
        if (pair.hasBatch) changes.push_back({pair.batch, std::nullopt});
        if (pair.hasDriver) changes.push_back({pair.driver, std::nullopt});
        return Conclude(r, changes, added + "\nkept pair " + std::to_string(pair.number) + " (" + KeptPairFiles(pair) +
                                        ") is gone");
    }
    std::string fault;
    if (!WriteNewConfiguration(cat, n, ConfigFileBytes(BatchTemplateHead(n, padded), batch),
                               ConfigFileBytes(DriverTemplateHead(n, padded), driver), fault))
        return Refuse(r, fault);
    r.out += added + "\n";
    return r;
}

// --- drop-kept

CommandResult DropKept(const CommandLine& cmd) {
    CommandResult r;
    KeptPair pair;
    if (!ChosenKeptPair(cmd, pair, r)) return r;
    // Both removals are in one set, so a stop between them is reported as half done and finished
    // by the next start, not left as half a pair.
    ChangeSet changes;
    if (pair.hasBatch) changes.push_back({pair.batch, std::nullopt});
    if (pair.hasDriver) changes.push_back({pair.driver, std::nullopt});
    return Conclude(r, changes, "dropped kept pair " + std::to_string(pair.number) + " (" + KeptPairFiles(pair) + ")");
}

}  // namespace

CommandResult RunCommand(const CommandLine& command, bool driveHeldAlone) {
    if (ChangesPending()) {
        CommandResult r;
        // A command that only reads holds the drive shared: it is run again
        // holding it alone, which lets it finish the change first.
        if (!driveHeldAlone) {
            // The command has not run and nothing is printed yet, so the caller can discard this
            // result and call again with driveHeldAlone set.
            r.needsDriveAlone = true;
            return r;
        }
        const ChangeResult finished = FinishPendingChanges();
        // The command is not run when the change cannot be finished, since it would work on files
        // of which some are old and some new.
        if (finished.outcome != ChangeOutcome::Done) {
            r.status = kExitChangePending;
            r.err = "boot-deck: a change that an earlier run left half done cannot be finished (" + finished.fault +
                    ")\n";
            return r;
        }
    }
    switch (command.kind) {
    case CommandKind::List: return List(command);
    case CommandKind::Show: return Show(command);
    case CommandKind::Select: return Select(command);
    case CommandKind::Add:
    case CommandKind::SaveCurrent: return AddNew(command);
    case CommandKind::Remove: return RemoveCommand(command);
    case CommandKind::Rename: return RenameCommand(command);
    case CommandKind::Copy: return CopyCommand(command);
    case CommandKind::Set: return SetCommand(command);
    case CommandKind::Move: return MoveCommand(command);
    case CommandKind::Diff: return Diff(command);
    case CommandKind::DropKept: return DropKept(command);
    case CommandKind::ImportMenu: return ImportMenuCommand(command);
    case CommandKind::ExportMenu: return ExportMenuCommand(command);
    case CommandKind::Check: return CheckCommand(command);
    default: break;
    }
    // Reached for a kind without a case above; 2 is the status of a usage error.
    CommandResult r;
    r.status = 2;
    r.err = "boot-deck: no command\n";
    return r;
}

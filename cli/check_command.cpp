/*
 * Checks a driver file together with the batch file or files it goes with, and reports what
 * CheckPair finds. The command and ConfigurationFindings share one gathering function, which reads
 * the driver file once, then reads and checks the batch files in turn and drops repeats. When it
 * returns false the check could not be made, and its list may be half filled, so callers must not
 * use it.
 */
#include "cli/check_command.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/exit_status.h"
#include "dos/boot_check.h"
#include "dos/freedos_menu.h"
#include "services/cp437_text.h"
#include "services/file_services.h"

namespace {

DriveProbe TheDriveProbe() {
    return {[](const std::string& path) { return FileExists(path) != 0; },
            [](const std::string& path) { return FolderExists(path); }};
}

// FreeDOS's driver lines as only the choices `digits` read them: other
// choices' lines blank (so that the numbers stay), prefixes cut to those
// digits.
std::vector<std::string> OnlyChoices(const std::vector<std::string>& lines, const std::string& digits) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        const ChoiceLine c = SplitChoicePrefix(line);
        std::string kept;
        for (const char d : c.digits)
            if (digits.find(d) != std::string::npos) kept += d;
        // With digits "2", a line whose prefix digits are 12 keeps 2, one with 13 turns into an
        // empty line, and one without prefix digits stays as it is.
        out.push_back(c.digits.empty() ? line : kept.empty() ? std::string() : kept + "?" + c.text);
    }
    return out;
}

// The findings of a configuration's pair (or of the root pair).
// freedos: the driver file as FreeDOS reads it; for the root pair, each
// batch file its choices' SHELL lines name with those choices.
bool FindingsOf(const std::string& batchName, const std::string& driverName, std::vector<Finding>& found,
                CommandResult& r, bool freedos = false, bool root = false) {
    found.clear();
    StartupFile batch{DiskSpelling(batchName), {}, 0}, driver{DiskSpelling(driverName), {}, 0};
    bool missing = false;
    std::string bytes;
    if (!DriveTextLines(driverName, driver.lines, missing, r, &bytes)) return false;
    driver.textAfterMark = TextAfterEndMark(bytes);
    std::vector<std::string> batchNames = {batchName};
    std::vector<std::string> batchDigits = {""};   // "": every choice
    if (freedos && root) {
        batchNames.clear();
        batchDigits.clear();
        std::string digits = FreedosChoiceDigits(driver.lines);
        // Without choice digits the loop must still run once, as choice 1, or no batch file would
        // be checked.
        if (digits.empty()) digits = "1";
        for (const char d : digits) {
            const std::string path = ShellBatchPath(FreedosChoiceLines(driver.lines, d));
            std::string name;
            if (!RootBatchName(path, name)) {
                Refuse(r, Cp437ToUtf8(DiskSpelling(driverName) + ": choice " + std::string(1, d) + " runs " + path +
                                      ", which is not in the root of drive C:"));
                return false;
            }
            // Choices that name the same batch file share one entry: if 1 and 3 both start it and
            // 2 starts another, the digits become 13 and 2, and two passes are made instead of
            // three.
            const auto at = std::find(batchNames.begin(), batchNames.end(), name);
            if (at == batchNames.end()) {
                batchNames.push_back(name);
                batchDigits.emplace_back(1, d);
            } else {
                batchDigits[static_cast<size_t>(at - batchNames.begin())] += d;
            }
        }
    }
    // Each batch file with every choice; the driver file's findings once.
    const DosDialect dialect = freedos ? DosDialect::Freedos : DosDialect::Dos6;
    std::vector<Finding> more;
    // The driver file goes through CheckPair again with each batch file, so a finding on a line
    // that several choices share would come back; file, line and message together tell a repeat.
    std::set<std::tuple<std::string, int, std::string>> reported;
    for (size_t i = 0; i < batchNames.size(); ++i) {
        batch.name = DiskSpelling(batchNames[i]);
        if (!DriveTextLines(batchNames[i], batch.lines, missing, r, &bytes)) return false;
        batch.textAfterMark = TextAfterEndMark(bytes);
        StartupFile chosen = driver;
        // A sole batch file gets the driver lines with their prefixes untouched. Blanked lines
        // still count, so f.line fits the real file.
        if (batchNames.size() > 1) chosen.lines = OnlyChoices(driver.lines, batchDigits[i]);
        for (const Finding& f : CheckPair(chosen, batch, TheDriveProbe(), dialect))
            if (reported.insert({f.file, f.line, f.message}).second) (f.file == driver.name ? found : more).push_back(f);
    }
    // The driver file's findings in line order, whichever batch file's choices found them.
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
    found.insert(found.end(), more.begin(), more.end());
    return true;
}

std::string FindingText(const std::vector<Finding>& found) {
    std::string out;
    for (const Finding& f : found) out += Cp437ToUtf8(f.file + ":" + std::to_string(f.line) + ": " + f.message) + "\n";
    return out;
}

CommandResult RunCheck(const CommandArgs& args) {
    CommandResult r;
    const bool freedos = args.given("--freedos"), root = args.given("--root");
    CatalogView view;
    std::string batch = kRootBatchFile, driver = freedos ? kFreedosDriverFile : kRootDriverFile;
    if (root && !freedos) NoteFreedosRoot(r, "checked here");
    auto trouble = [&] {
        r.status = kExitCheckTrouble;
        return r;
    };
    if (!root) {
        // The catalog must be read before the number is looked up in it. The entry's check has
        // made sure that a number is there when --root is not.
        if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, args.nth(0), r, args.nthText(0))) return trouble();
        // On a first run the root pair's names set above stay in place, whatever the number.
        if (!view.firstRun) {
            batch = BatchFileName(static_cast<int>(args.nth(0)));
            driver = DriverFileName(static_cast<int>(args.nth(0)));
        }
    }
    std::vector<Finding> found;
    if (!FindingsOf(batch, driver, found, r, freedos, root)) return trouble();
    if (args.given("--json")) {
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
    r.status = HasFaults(found) ? kExitCheckFound : 0;
    return r;
}

}  // namespace

// n goes into the file names as it comes, without the look in the catalog that RunCheck makes. If
// the check fails, the error text is returned in place of findings.
std::string ConfigurationFindings(int n, bool freedos, bool* fault) {
    CommandResult r;
    std::vector<Finding> found;
    const bool checked = FindingsOf(BatchFileName(n), DriverFileName(n), found, r, freedos);
    if (fault) *fault = !checked || HasFaults(found);
    return checked ? FindingText(found) : r.err;
}

CommandEntry CheckEntry() {
    return {.name = "check",
            .usage = {{"N | --root [--json] [--freedos]",
                       "what would keep configuration N (or the root pair)\nfrom booting; status 1 for a fault, 0 for notes alone"}},
            .options = {{"--json", OptionKind::Flag}, {"--root", OptionKind::Flag}, {"--freedos", OptionKind::Flag}},
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                // The two sides are equal when both a number and --root are given or when neither
                // is, and both cases are refused.
                return a.given("--root") == !a.numbers.empty() ? "give a number or --root (one of them)" : "";
            },
            .writes = NeverWrites,
            .run = RunCheck,
            .rootPair = true};
}

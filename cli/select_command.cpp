// select N | --title TITLE | --previous [--restart] [--dry-run] [--strict]:
// install a configuration, all or nothing, or say what that would do.
#include <cctype>
#include <optional>
#include <vector>

#include "cli/check_command.h"
#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/dos_errors.h"
#include "dos/dos_text.h"
#include "services/file_services.h"
#include "store/install.h"
#include "store/select_record.h"

namespace {

// "; did you mean 'Two' (2)?" for a title that is no configuration's: the
// titles it matches in another letter case, else the one it begins.
std::string TitleHint(const ConfigCatalog& cat, const std::string& title) {
    auto folded = [](std::string s) {
        // Titles are code page 437 bytes, and those above 7Fh are negative where char is signed;
        // tolower is undefined for such values, hence the cast.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = folded(title);
    std::vector<int> same, begun;
    for (int n = 1; n <= cat.count; ++n) {
        const std::string has = folded(std::string(TrimTrailingSpaces(cat.slots[n].titleText())));
        // An empty title would begin each title in the catalogue, so it is kept out of the prefix
        // matches. The catalogue's titles are compared without the spaces that pad them.
        if (has == want) same.push_back(n);
        else if (!want.empty() && has.compare(0, want.size(), want) == 0) begun.push_back(n);
    }
    // Matches that differ only in letter case win and are all named. Otherwise a prefix counts
    // only if it fits one title: "tw" suggests 'Two' when no other title begins so, but with
    // 'Twenty' there as well, `same` is taken, which is empty here, and no hint is given.
    const std::vector<int>& named = !same.empty() ? same : begun.size() == 1 ? begun : same;
    std::string hint;
    for (size_t i = 0; i < named.size(); ++i)
        hint += std::string(i == 0 ? "; did you mean " : " or ") + "'" + ShownTitle(cat.slots[named[i]]) + "' (" +
                std::to_string(named[i]) + ")";
    return hint.empty() ? hint : hint + "?";
}

// The configuration select names: by number, by title or as the one the
// root pair was before the last select. 0 when refused.
int ChosenConfiguration(const CommandArgs& args, const ConfigCatalog& cat, CommandResult& r) {
    // The record's states are tested in order, each with its own message: no record, one that
    // can't be read, a configuration removed since, no configuration at all, and last a number the
    // catalogue doesn't have.
    if (args.given("--previous")) {
        const PreviousRecord record = ReadPreviousRecord();
        if (!record.exists) {
            Refuse(r, std::string("no select on this drive has recorded the configuration before it yet (") +
                          kPreviousFile + ")");
            return 0;
        }
        if (record.error) {
            Refuse(r, std::string(kPreviousFile) + ": " + ErrorText(static_cast<int16_t>(record.error)));
            return 0;
        }
        if (record.removed) {
            Refuse(r, "the configuration the root files were before the last select has been removed since");
            return 0;
        }
        // The number is optional. An absent one does not equal 0, so it falls through to the next
        // test, while a stored 0 means the root files matched no configuration.
        if (record.number == 0) {
            Refuse(r, "before the last select the root files were no configuration (list --kept shows the pairs "
                      "kept then)");
            return 0;
        }
        if (!record.number || *record.number > cat.count) {
            Refuse(r, std::string(kPreviousFile) + " names no configuration" +
                          (record.number ? " (" + std::to_string(*record.number) + "; there are " +
                                               std::to_string(cat.count) + ")"
                                         : ""));
            return 0;
        }
        return *record.number;
    }
    const std::optional<std::string> given = args.value("--title");
    // KnownNumber puts its refusal in `r`; the text as typed goes along for the message.
    if (!given) return KnownNumber(cat, args.nth(0), r, args.nthText(0)) ? static_cast<int>(args.nth(0)) : 0;
    std::string title;
    if (!TitleBytes(*given, title, r)) return 0;
    ConfigRecord wanted;
    // The wanted title is put through a record so that it is compared in the same stored form,
    // padding included, as the titles in the catalogue.
    wanted.setTitle(title);
    std::vector<int> all;
    // A title longer than kTitleLength can be no configuration's, so it is not looked up.
    // Otherwise whatever setTitle made of it would be compared instead of what was typed.
    if (title.size() <= static_cast<size_t>(kTitleLength)) all = AllWithTitle(cat, wanted.titleText());
    if (all.empty()) {
        Refuse(r, "no configuration is titled '" + *given + "'" + TitleHint(cat, title));
        return 0;
    }
    // Titles need not be unique, and select does not pick among equals. With 1, 4 and 6 the
    // message reads "configurations 1, 4 and 6 are all titled"; with two it reads "1 and 4 are
    // both titled".
    if (all.size() > 1) {
        std::string numbers;
        for (size_t i = 0; i < all.size(); ++i)
            numbers += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + std::to_string(all[i]);
        Refuse(r, "configurations " + numbers + (all.size() == 2 ? " are both" : " are all") + " titled '" +
                      *given + "'; select one by its number");
        return 0;
    }
    return all.front();
}

// "AUTOEXEC.BAT and CONFIG.SYS"
std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// select --dry-run: what the install would do; nothing is written.
CommandResult DryRunInstall(const CatalogView& view, int f, const std::string& what, const RootPair& root,
                            CommandResult& r) {
    // Without a catalogue the only configuration is number 1, which would be made from the root
    // files themselves, so there is nothing to plan or replace.
    if (view.firstRun) {
        r.out += "would first make the catalogue " + std::string(kCatalogFile) +
                 " and configuration 1 from the root files\nnothing to replace for " + what + "\n";
        return r;
    }
    const InstallPlan plan = PlanInstall(view.catalog, f, root);
    if (plan.error) return Refuse(r, plan.what + ": " + ErrorText(plan.error));
    // The install would have to keep the old root files first, and there is no number left for
    // another kept pair. The dry run is refused just as the install would be.
    if (plan.keepRoomFull)
        return Refuse(r, "the root files equal no configuration and would be kept, but " +
                             std::to_string(kMostKeptPairs) + " kept pairs exist already; the install would be refused");
    if (plan.keeps) r.out += "would keep the old root files as " + KeptPairFiles(plan.keptPair) + "\n";
    std::string done;
    // The first list that isn't empty gets "would", later ones " and ". With CONFIG.SYS to replace
    // and AUTOEXEC.BAT to create, `done` becomes "would replace CONFIG.SYS and create
    // AUTOEXEC.BAT"; if it stays empty, the root files already match.
    for (const auto& [verb, names] : {std::pair{"replace ", &plan.replaced}, {"create ", &plan.created},
                                      {"remove ", &plan.removed}})
        if (!names->empty()) done += (done.empty() ? "would " : " and ") + std::string(verb) + Joined(*names);
    r.out += (done.empty() ? "nothing to replace for" : done + " with") + " " + what + "\n";
    return r;
}

// Chooses the configuration from a view of the catalogue, reports what the boot check finds, and
// then either describes the install or does it. Nothing is written before the strict check has
// passed.
CommandResult RunSelect(const CommandArgs& args) {
    CommandResult r;
    // Only a number within range is prefetched at once, and the range test also makes the cast to
    // int hold. For a title or --previous the number is known only after the catalogue is read, so
    // the files are prefetched further down.
    const bool numbered = !args.given("--title") && !args.given("--previous") && args.nth(0) >= 1 &&
                          args.nth(0) <= kMaxConfigs;
    PrefetchConfigurationFiles(numbered ? static_cast<int>(args.nth(0)) : 0);
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const int f = ChosenConfiguration(args, view.catalog, r);
    if (f == 0) return r;
    if (!numbered) PrefetchConfigurationFiles(f);

    const std::string what = "configuration " + std::to_string(f) + ": " + ShownTitle(view.catalog.slots[f]);
    const bool freedos = args.given("--freedos");
    bool fault = false;
    // The findings go to standard error whether or not --strict is given. Without it they are
    // warnings and the install goes on.
    r.err += ConfigurationFindings(f, freedos, &fault);
    if (fault && args.given("--strict"))
        return Refuse(r, "the boot check found the above in " + what + "; nothing installed (--strict)");
    const bool dryRun = args.given("--dry-run");
    // On a first run there are no configuration files to plan with, so this returns before the
    // root pair is looked up; the RootPair passed is not used on that path.
    if (dryRun && view.firstRun) return DryRunInstall(view, f, what, RootPair(), r);

    ConfigCatalog catalog;
    if (!dryRun && !LoadForWriting(catalog, r)) return r;
    // `f` was chosen from the view, while the install works on the catalogue just loaded, so the
    // number is tested against that one too. A dry run loads none and stays with the view.
    if (!dryRun && f > catalog.count) return Refuse(r, "no configuration " + std::to_string(f));
    RootPair root;
    if (freedos && !FreedosRootPairOf(DriverFileName(f), root, r)) return r;
    // Left out with --freedos, since the files FreeDOS reads are then the very ones replaced.
    if (!freedos) NoteFreedosRoot(r, dryRun ? "about to be installed" : "being installed");
    if (dryRun) return DryRunInstall(view, f, what, root, r);
    const WholeInstall done = InstallWhole(catalog, f, root, true);
    // A restart is asked for only after ReportInstall says the install went through; a refused or
    // failed one never restarts into the old files.
    if (ReportInstall(r, done, what)) r.restart = args.given("--restart");
    return r;
}

}  // namespace

CommandEntry SelectEntry() {
    return {.name = "select",
            .usage = {{"N [--restart] [--dry-run] [--strict] [--freedos]", "install configuration N, all or nothing"},
                      {"--title TITLE [--restart] [--dry-run] [--strict] [--freedos]",
                       "install the configuration titled TITLE"},
                      {"--previous [--restart] [--dry-run] [--strict] [--freedos]",
                       "install the one the root files were before the\nlast select; --restart then runs BOOTDECK_RESTART,\n"
                       "--dry-run says what would change and writes nothing,\n--strict refuses when check finds a fault"}},
            .options = {{"--restart", OptionKind::Flag},
                        {"--title", OptionKind::Value},
                        {"--previous", OptionKind::Flag},
                        {"--dry-run", OptionKind::Flag},
                        {"--strict", OptionKind::Flag},
                        {"--freedos", OptionKind::Flag}},
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                // The three tests are added as 0 or 1, and the sum must be 1. "2 --title Two"
                // gives 2 and no choice at all gives 0; both are refused. ChosenConfiguration
                // relies on this when it takes a missing --title to mean a number.
                if (a.given("--title") + !a.numbers.empty() + a.given("--previous") != 1)
                    return "give a number, --title TITLE or --previous (one of them)";
                return a.given("--dry-run") && a.given("--restart") ? "--dry-run installs nothing to restart with" : "";
            },
            // A dry run reads only, and shares the drive.
            .writes = [](const CommandArgs& a) { return !a.given("--dry-run"); },
            .run = RunSelect,
            .installs = true,
            .rootPair = true};
}

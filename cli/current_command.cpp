// current [--json]: the configurations installed now.
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "services/file_compare.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/config_files.h"
#include "store/kept_pairs.h"

namespace {

// Whether a kept file (none: the pair lacks it) equals a root file: 1, 0,
// or -1 unreadable.
int SameAsRoot(bool has, const std::string& kept, const std::string& root) {
    if (!has) {
        // Missing against missing counts as equal and gives 1. LastError is asked right after
        // FileExists, so a look that failed gives -1 and is not taken for a missing file.
        const bool there = FileExists(root) != 0;
        return LastError() ? -1 : !there;
    }
    const Sameness same = CompareFiles(kept, root);
    return same == Sameness::Unreadable ? -1 : same == Sameness::Same;
}

// The kept pair whose files equal the root pair; 0 none, -1 unreadable.
int KeptPairHolding(const std::vector<KeptPair>& pairs, const RootPair& root) {
    // Both halves must match, and the first such pair in list order wins. An unreadable file ends
    // the search at once with -1, so a failed read is not passed off as "no pair holds them". A
    // batch file that differs settles the matter for its pair, and the driver file is then not
    // compared.
    for (const KeptPair& p : pairs) {
        const int batch = SameAsRoot(p.hasBatch, p.batch, root.batch);
        if (batch <= 0) {
            if (batch < 0) return -1;
            continue;
        }
        const int driver = SameAsRoot(p.hasDriver, p.driver, root.driver);
        if (driver < 0) return -1;
        if (driver) return p.number;
    }
    return 0;
}

CommandResult RunCurrent(const CommandArgs& args) {
    CommandResult r;
    PrefetchConfigurationFiles(0);
    CatalogView view;
    std::vector<int> installed;
    // BOOTDECK_DOS=freedos: FreeDOS's root pair, as each configuration would be installed.
    const bool freedos = args.given("--freedos");
    if (!ViewCatalog(view, r) || !InstalledNow(view, installed, r, freedos ? FreedosRootOf : nullptr)) return r;
    auto json = [&](int n) {
        std::string out = "{\"number\": " + std::to_string(n) + ", \"title\": ";
        AppendJsonString(out, ShownTitle(view.catalog.slots[n]));
        return out + "}";
    };
    if (installed.empty()) {
        std::vector<KeptPair> pairs;
        if (!ListKeptPairs(pairs)) return Refuse(r, "cannot look for kept pairs: " + ErrorText(LastError()));
        RootPair root;
        CommandResult ignored;
        // Without --freedos, root keeps the values RootPair starts with. If the FreeDOS pair
        // cannot be worked out, the reason is dropped with ignored and kept becomes 0, so the user
        // gets the same refusal as when no kept pair matches.
        const bool comparable = !freedos || FreedosRootPairOf(kFreedosDriverFile, root, ignored);
        const int kept = comparable ? KeptPairHolding(pairs, root) : 0;
        if (kept < 0) return Refuse(r, "cannot compare the kept pairs with the root files: " + ErrorText(LastError()));
        // The command still refuses below, but a reader of the JSON finds a value on standard
        // output.
        if (args.given("--json")) r.out += "null\n";
        std::string where = "; no kept pair holds them (save-current --title TITLE makes them one)";
        for (const KeptPair& p : pairs)
            if (p.number == kept) where = "; kept pair " + std::to_string(kept) + " (" + KeptPairFiles(p) + ") holds them";
        return Refuse(r, "the root files are no configuration's" + where);
    }
    if (args.given("--json")) {
        // One installed configuration prints as a bare object, two or more as an array, so a
        // reader must accept both. With 2 and 5 installed, the loop writes the opening bracket,
        // the object of 2, a comma and the object of 5, each object on its own line.
        if (installed.size() == 1) {
            r.out += json(installed.front()) + "\n";
            return r;
        }
        for (size_t i = 0; i < installed.size(); ++i) r.out += (i == 0 ? "[\n  " : ",\n  ") + json(installed[i]);
        r.out += "\n]\n";
        return r;
    }
    for (int n : installed) r.out += std::to_string(n) + " " + ShownTitle(view.catalog.slots[n]) + "\n";
    return r;
}

}  // namespace

CommandEntry CurrentEntry() {
    return {.name = "current",
            .usage = {{"[--json]", "the number and title of the configuration installed\nnow (status 1 when the root files are none)"}},
            .options = {{"--json", OptionKind::Flag}},
            .writes = NeverWrites,
            .run = RunCurrent,
            .rootPair = true};
}

// list [--json], list --kept [--json]: the configurations and the kept pairs.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/install.h"
#include "store/kept_pairs.h"

namespace {

// When the pair was kept: its files keep the root files' time, so the
// time of the root file that was replaced (local time).
std::string KeptDate(const KeptPair& pair) {
    timespec t{};
    // The batch file's time stands for the whole pair, the driver file's only when there is no
    // batch file. A time that cannot be read gives a text instead of an error, so one bad pair
    // does not stop the list.
    if (FileTime(pair.hasBatch ? pair.batch : pair.driver, t) != 0) return "unknown date";
    std::tm local{};
    const time_t seconds = t.tv_sec;
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string KeptLines(const std::vector<KeptPair>& pairs) {
    std::string out;
    for (const KeptPair& p : pairs)
        out += "kept " + std::to_string(p.number) + ": " + KeptPairFiles(p) + " of " + KeptDate(p) + "\n";
    return out;
}

// Both forms take their dates from KeptDate. In JSON a pair's missing half is null, so every
// object has the same four keys.
CommandResult ListKept(const std::vector<KeptPair>& pairs, bool json) {
    CommandResult r;
    if (!json) {
        r.out += KeptLines(pairs);
        return r;
    }
    r.out += "[";
    for (size_t i = 0; i < pairs.size(); ++i) {
        const KeptPair& p = pairs[i];
        r.out += i == 0 ? "\n" : ",\n";
        r.out += "  {\"number\": " + std::to_string(p.number) + ", \"date\": ";
        AppendJsonString(r.out, KeptDate(p));
        r.out += ", \"autoexec\": ";
        if (p.hasBatch) AppendJsonString(r.out, DiskSpelling(p.batch));
        else r.out += "null";
        r.out += ", \"config\": ";
        if (p.hasDriver) AppendJsonString(r.out, DiskSpelling(p.driver));
        else r.out += "null";
        r.out += "}";
    }
    // An empty list closes on the opening line as "[]"; otherwise the last object still needs its
    // newline, because separators are written before each object and not after it.
    r.out += pairs.empty() ? "]\n" : "\n]\n";
    return r;
}

// The configurations as JSON; false when a file could not be looked for.
bool ListJson(const ConfigCatalog& cat, const std::vector<int>& installed, std::string& out, CommandResult& r) {
    // Text gathers here as the files are looked for, so after a false return it holds an
    // unfinished array that must not be shown.
    out = "[";
    for (int n = 1; n <= cat.count; ++n) {
        const bool on = std::find(installed.begin(), installed.end(), n) != installed.end();
        out += n == 1 ? "\n" : ",\n";
        out += "  {\"number\": " + std::to_string(n) + ", \"title\": ";
        AppendJsonString(out, ShownTitle(cat.slots[n]));
        out += std::string(", \"installed\": ") + (on ? "true" : "false");
        // A file that is not there is null, as in the kept pairs' list.
        for (const auto& [key, name] : {std::pair{"autoexec", BatchFileName(n)}, {"config", DriverFileName(n)}}) {
            out += std::string(", \"") + key + "\": ";
            if (FileExists(name)) {
                AppendJsonString(out, DiskSpelling(name));
            } else if (LastError()) {
                // FileExists answers false both for an absent file and for a failed look;
                // LastError tells them apart, so a drive error is not reported as null.
                Refuse(r, "cannot look for " + name + ": " + ErrorText(LastError()));
                return false;
            } else {
                out += "null";
            }
        }
        out += "}";
    }
    out += "\n]\n";
    return true;
}

// The kept pairs are read first because each form but the JSON of the configurations prints them;
// a failure there stops every form. With --kept the catalogue is not looked at.
CommandResult RunList(const CommandArgs& args) {
    CommandResult r;
    std::vector<KeptPair> pairs;
    if (!ListKeptPairs(pairs)) return Refuse(r, "cannot look for kept pairs: " + ErrorText(LastError()));
    if (args.given("--kept")) return ListKept(pairs, args.given("--json"));
    PrefetchConfigurationFiles(0);
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const ConfigCatalog& cat = view.catalog;
    std::vector<int> installed;
    // With --freedos the comparison uses the root pair FreedosRootOf gives for each configuration;
    // the null pointer leaves InstalledNow without such a function.
    if (!InstalledNow(view, installed, r, args.given("--freedos") ? FreedosRootOf : nullptr)) return r;
    if (args.given("--json")) {
        std::string json;
        // Appended only on success, so a refusal leaves no partial JSON on standard output.
        if (ListJson(cat, installed, json, r)) r.out += json;
        return r;
    }
    for (int n = 1; n <= cat.count; ++n) {
        const bool on = std::find(installed.begin(), installed.end(), n) != installed.end();
        // Number 7, installed, becomes "  7 * ", six characters; even the longest int with its
        // sign leaves room for the mark, the blanks and the final zero.
        char head[16];
        std::snprintf(head, sizeof head, "%3d %c ", n, on ? '*' : ' ');
        r.out += head + ShownTitle(cat.slots[n]) + "\n";
    }
    r.out += KeptLines(pairs);
    return r;
}

}  // namespace

CommandEntry ListEntry() {
    return {.name = "list",
            .usage = {{"[--json]", "the configurations; * marks the one installed now;\nthen the kept pairs"},
                       {"--kept [--json]", "the kept pairs alone"}},
            .options = {{"--json", OptionKind::Flag}, {"--kept", OptionKind::Flag}},
            .writes = NeverWrites,
            .run = RunList,
            .rootPair = true};
}

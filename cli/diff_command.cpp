// diff N [M]: a unified diff of N's files against M's or the root files'.
#include <algorithm>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/dos_errors.h"
#include "codes/exit_status.h"
#include "services/file_services.h"
#include "services/text_diff.h"
#include "store/host_text.h"

namespace {

CommandResult RunDiff(const CommandArgs& args) {
    CommandResult r;
    CatalogView view;
    auto trouble = [&](const std::string& reason) {
        Refuse(r, reason);
        r.status = kExitDiffTrouble;
        return r;
    };
    if (!ViewCatalog(view, r)) {
        r.status = kExitDiffTrouble;
        return r;
    }
    const long first = args.nth(0);
    const std::optional<long> second = args.numbers.size() > 1 ? std::optional<long>(args.nth(1)) : std::nullopt;
    for (long n : {first, second.value_or(1)})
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
    if (args.given("--freedos") && !second && !view.firstRun) {
        RootPair root;
        if (!FreedosRootPairOf(DriverFileName(static_cast<int>(first)), root, r)) {
            r.status = kExitDiffTrouble;
            return r;
        }
        rootBatch = root.batch;
        rootDriver = root.driver;
    }
    for (bool batch : {true, false}) {
        const std::string a = name(first, batch);
        const std::string b = second ? name(*second, batch) : batch ? rootBatch : rootDriver;
        std::string textA, textB;
        for (auto [file, text] : {std::pair{&a, &textA}, std::pair{&b, &textB}}) {
            std::string bytes;
            const int err = ReadWholeFile(*file, bytes);
            if (err && err != dos::kFileNotFound) return trouble(*file + ": " + ErrorText(static_cast<int16_t>(err)));
            *text = TextAsUtf8(bytes);
        }
        const TextDiff d = UnifiedDiff(textA, textB, DiskSpelling(a), DiskSpelling(b));
        if (d.status > 1) return trouble(d.error);
        r.out += d.out;
        r.status = std::max(r.status, d.status);
    }
    return r;
}

}  // namespace

CommandEntry DiffEntry() {
    return {.name = "diff",
            .usage = {{"N [M]", "a unified diff of N's files against M's or the root\nfiles' (status 0 the same, 1 different, 2 trouble)"}},
            .leastNumbers = 1,
            .mostNumbers = 2,
            .writes = NeverWrites,
            .run = RunDiff,
            .rootPair = true};
}

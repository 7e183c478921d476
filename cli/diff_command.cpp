// diff N [M] [--ignore-header]: a unified diff of N's files against M's or
// the root files'.
#include <algorithm>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/dos_errors.h"
#include "codes/exit_status.h"
#include "services/cp437_text.h"
#include "services/file_services.h"
#include "services/text_diff.h"
#include "store/config_header.h"
#include "store/host_text.h"

namespace {

// show's text of a file of `kind` without the program's own head lines.
std::string WithoutOwnHead(const std::string& text, ConfigFileKind kind) {
    // OwnHeadSize is given CP437 lines, so at most the first three are turned back from UTF-8. A
    // line that cannot be converted ends the head early, and only the lines before it are judged.
    std::vector<std::string> head;
    size_t at = 0;
    for (int i = 0; i < 3 && at < text.size(); ++i) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line;
        size_t badAt = 0;
        if (!Utf8ToCp437(text.substr(at, end - at), line, badAt)) break;
        head.push_back(line);
        at = end + 1;
    }
    size_t skip = 0;
    // Each round moves skip past one line break. A last line without a break makes find return
    // npos, which min cuts to size - 1, so skip lands on the size and substr gives an empty
    // string. For "REM a\nREM b" (11 bytes) with two head lines, skip goes 0, 6, 11.
    for (size_t n = OwnHeadSize(head, kind); n > 0 && skip < text.size(); --n)
        skip = std::min(text.find('\n', skip), text.size() - 1) + 1;
    return text.substr(skip);
}

CommandResult RunDiff(const CommandArgs& args) {
    CommandResult r;
    CatalogView view;
    // Status 1 means "different" for this command, so the status is set to kExitDiffTrouble after
    // Refuse, which keeps a refusal from reading as a difference.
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
    const bool two = args.numbers.size() > 1;   // N against M, else against the root pair
    // Without M this falls back to 1, which is in range whenever N is, so the loop below can check
    // both numbers without a special case.
    const long second = args.nth(1, 1);
    for (long n : {first, second})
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
    // The FreeDOS pair is worked out from N's driver file, and only when the root is really the
    // other side: with M given, the root names are not used.
    if (args.given("--freedos") && !two && !view.firstRun) {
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
        const std::string b = two ? name(second, batch) : batch ? rootBatch : rootDriver;
        std::string textA, textB;
        for (auto [file, text] : {std::pair{&a, &textA}, std::pair{&b, &textB}}) {
            std::string bytes;
            const int err = ReadWholeFile(*file, bytes);
            // A missing file is not trouble: bytes starts empty and the comparison goes on, so a
            // configuration that lacks one of its files can still be compared.
            if (err && err != dos::kFileNotFound) return trouble(*file + ": " + ErrorText(static_cast<int16_t>(err)));
            *text = TextAsUtf8(bytes);
            if (args.given("--ignore-header"))
                *text = WithoutOwnHead(*text, batch ? ConfigFileKind::Batch : ConfigFileKind::Driver);
        }
        const TextDiff d = UnifiedDiff(textA, textB, DiskSpelling(a), DiskSpelling(b));
        if (d.status > 1) return trouble(d.error);
        r.out += d.out;
        // The worse of the two results stands. If the batch files differ (1) and the driver files
        // are the same (0), the status stays 1.
        r.status = std::max(r.status, d.status);
    }
    return r;
}

}  // namespace

CommandEntry DiffEntry() {
    return {.name = "diff",
            .usage = {{"N [M] [--ignore-header]",
                       "a unified diff of N's files against M's or the root\nfiles' (status 0 the same, 1 different, 2 trouble);\n"
                       "--ignore-header: without the program's header lines"}},
            .options = {{"--ignore-header", OptionKind::Flag}},
            .leastNumbers = 1,
            .mostNumbers = 2,
            .writes = NeverWrites,
            .run = RunDiff,
            .rootPair = true};
}

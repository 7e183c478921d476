// show N [--raw] [--autoexec | --config]: a configuration's files.
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "services/file_services.h"
#include "store/host_text.h"

namespace {

// Reads each wanted file whole and appends it to the output, as bytes or as UTF-8.
CommandResult RunShow(const CommandArgs& args) {
    CommandResult r;
    CatalogView view;
    // The number can be tested only once the view has been filled, so the order matters. Either
    // call leaves its refusal in `r`.
    if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, args.nth(0), r, args.nthText(0))) return r;
    const int n = static_cast<int>(args.nth(0));
    // Before a first run, configuration 1 would be the root pair.
    const std::string batch = view.firstRun ? kRootBatchShown : BatchFileName(n);
    const std::string driver = view.firstRun ? kRootDriverShown : DriverFileName(n);
    std::vector<std::string> files;
    // Each option leaves out the other file; with neither, both are shown.
    if (!args.given("--config")) files.push_back(batch);
    if (!args.given("--autoexec")) files.push_back(driver);
    for (const std::string& name : files) {
        if (files.size() > 1) {
            // A file may end without a line end; one is added so that the next heading starts a
            // line of its own.
            if (!r.out.empty() && r.out.back() != '\n') r.out += '\n';
            r.out += "==> " + name + " <==\n";
        }
        std::string bytes;
        const int err = ReadWholeFile(name, bytes);
        // What was read is shown even when the read failed, and the loop still goes on to the
        // other file; the error only adds a refusal.
        r.out += args.given("--raw") ? bytes : TextAsUtf8(bytes);
        if (err) Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(err)));
    }
    return r;
}

}  // namespace

CommandEntry ShowEntry() {
    return {.name = "show",
            .usage = {{"N [--raw] [--autoexec | --config]", "configuration N's files as UTF-8 text (--raw: the bytes)"}},
            .options = {{"--raw", OptionKind::Flag}, {"--autoexec", OptionKind::Flag}, {"--config", OptionKind::Flag}},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                // Together the two options would leave no file to show.
                return a.given("--autoexec") && a.given("--config") ? "give --autoexec or --config, once" : "";
            },
            .writes = NeverWrites,
            .run = RunShow};
}

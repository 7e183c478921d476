// select N | --title TITLE [--restart]: install a configuration, all or
// nothing.
#include <vector>

#include "cli/check_command.h"
#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "store/install.h"

namespace {

// The configuration the title names; 0 (refused) when none or several do.
int Titled(const ConfigCatalog& catalog, const std::string& given, CommandResult& r) {
    std::string title;
    if (!TitleBytes(given, title, r)) return 0;
    ConfigRecord wanted;
    wanted.setTitle(title);
    std::vector<int> all;
    if (title.size() <= static_cast<size_t>(kTitleLength)) all = AllWithTitle(catalog, wanted.titleText());
    if (all.empty()) {
        Refuse(r, "no configuration is titled '" + given + "'");
        return 0;
    }
    if (all.size() > 1) {
        std::string numbers;
        for (size_t i = 0; i < all.size(); ++i)
            numbers += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + std::to_string(all[i]);
        Refuse(r, "configurations " + numbers + (all.size() == 2 ? " are both" : " are all") + " titled '" + given +
                      "'; select one by its number");
        return 0;
    }
    return all.front();
}

CommandResult RunSelect(const CommandArgs& args) {
    CommandResult r;
    const std::optional<std::string> title = args.value("--title");
    const long number = args.nth(0);
    PrefetchConfigurationFiles(title || number < 1 || number > kMaxConfigs ? 0 : static_cast<int>(number));
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    int f = 0;
    if (title) {
        if (!(f = Titled(view.catalog, *title, r))) return r;
        PrefetchConfigurationFiles(f);
    } else {
        if (!KnownNumber(view.catalog, number, r)) return r;
        f = static_cast<int>(number);
    }

    ConfigCatalog catalog;
    if (!LoadForWriting(catalog, r)) return r;
    if (f > catalog.count) return Refuse(r, "no configuration " + std::to_string(f));
    const bool freedos = args.given("--freedos");
    r.err += ConfigurationFindings(f, freedos);
    const std::string what = "configuration " + std::to_string(f) + ": " + ShownTitle(catalog.slots[f]);
    RootPair root;
    if (freedos && !FreedosRootPairOf(DriverFileName(f), root, r)) return r;
    if (!freedos) NoteFreedosRoot(r, "being installed");
    if (ReportInstall(r, InstallWhole(catalog, f, root), what)) r.restart = args.given("--restart");
    return r;
}

}  // namespace

CommandEntry SelectEntry() {
    return {.name = "select",
            .usage = {{"N [--restart] [--freedos]", "install configuration N, all or nothing"},
                       {"--title TITLE [--restart] [--freedos]", "install the configuration titled TITLE;\n--restart then runs BOOTDECK_RESTART"}},
            .options = {{"--restart", OptionKind::Flag}, {"--title", OptionKind::Value}, {"--freedos", OptionKind::Flag}},
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                return a.given("--title") == !a.numbers.empty() ? "give a number or --title TITLE (one of them)" : "";
            },
            .writes = AlwaysWrites,
            .run = RunSelect,
            .installs = true,
            .rootPair = true};
}

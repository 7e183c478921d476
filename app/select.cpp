#include <string>

#include "app/config_files.h"
#include "app/program.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/text_screen.h"

namespace {

// The first configuration whose whole 40-character title is `title`.
int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title) {
    for (int n = 1; n <= catalog.count; ++n)
        if (catalog.slots[n].titleText() == title) return n;
    return 0;
}

void Install(const std::string& source, const char* rootFile, const char* shownName) {
    if (CopyFile(source, rootFile) == -1) {
        ConsoleBeep();
        NoteFailedRootCopy(shownName);
    }
}

}  // namespace

void SelectConfiguration(AppState& app) {
    UiBlock& ui = app.ui;
    ConfigCatalog& catalog = app.catalog;
    if (!LoadCatalog(catalog)) return;

    ui.saveHandle = 0;
    ui.saveOffset = 0;
    const int16_t saved = SaveRegion(ui);

    if (const int chosen = PickConfiguration(app)) {
        const int f = FirstWithTitle(catalog, catalog.slots[chosen].titleText());
        Install(BatchFileName(f), kRootBatchFile, kRootBatchShown);
        Install(DriverFileName(f), kRootDriverFile, kRootDriverShown);
        ConsoleClear();
        RestartMachine();
    }

    ui.saveHandle = saved;
    ui.saveOffset = 0;
    ui.auxA = 0;
    ui.auxB = 0;
    RestoreRegion(ui);
}

#include <string>
#include <vector>

#include "app/program.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/text_screen.h"
#include "widgets/pick_list.h"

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

    std::vector<std::string> titles(catalog.count + 2);
    for (int n = 1; n <= catalog.count; ++n) titles[n] = catalog.slots[n].titleText();

    // A pick list that could not start counts as cancelled.
    ui.keyChar = 27;
    ChooseFromList(ui, titles, 19, 61, 8, 17);
    const int chosen = ui.chosenItem;
    if (ui.keyChar != 27 && chosen >= 1 && chosen <= catalog.count) {
        const int f = FirstWithTitle(catalog, titles[chosen]);
        Install("B_AUTO" + std::to_string(f) + ".bat", "autoexec.bat", "AUTOEXEC.BAT");
        Install("B_CONF" + std::to_string(f) + ".sys", "CONFIG.SYS", "CONFIG.SYS");
        ConsoleClear();
        RestartMachine();
    }

    ui.saveHandle = saved;
    ui.saveOffset = 0;
    ui.auxA = 0;
    ui.auxB = 0;
    RestoreRegion(ui);
}

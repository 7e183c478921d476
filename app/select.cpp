#include <string>

#include "app/install.h"
#include "app/program.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/text_screen.h"

void SelectConfiguration(AppState& app) {
    UiBlock& ui = app.ui;
    ConfigCatalog& catalog = app.catalog;
    if (!LoadCatalog(catalog)) return;

    ui.saveHandle = 0;
    ui.saveOffset = 0;
    const int16_t saved = SaveRegion(ui);

    if (const int chosen = PickConfiguration(app)) {
        const InstallResult installed = InstallConfiguration(FirstWithTitle(catalog, catalog.slots[chosen].titleText()));
        if (!installed.notReplaced.empty()) NoteFailedRootCopy(installed.notReplaced);
        ConsoleClear();
        RestartMachine();
    }

    RestoreAndRelease(ui, saved);
}

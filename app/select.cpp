/*
 * Lets the user pick a title, installs that configuration and restarts the machine. Once the
 * catalog is loaded, a cancelled pick or a failed install ends by restoring the screen saved at
 * the start.
 */
#include <string>

#include "app/program.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/text_screen.h"
#include "store/install.h"

void SelectConfiguration(AppState& app) {
    UiBlock& ui = app.ui;
    ConfigCatalog& catalog = app.catalog;
    if (!LoadCatalog(catalog)) return;

    ui.saveHandle = 0;
    ui.saveOffset = 0;
    const int16_t saved = SaveRegion(ui);

    if (const int chosen = PickConfiguration(app)) {
        // Slots that share a title resolve to the first of them.
        const int f = FirstWithTitle(catalog, catalog.slots[chosen].titleText());
        const InstallResult installed = InstallConfiguration(catalog, f);
        // A root pair that could not be kept stays as it was: back to the menu.
        if (installed.installed) {
            if (!installed.notReplaced.empty()) NoteFailedRootCopy(installed.notReplaced);
            ConsoleClear();
            RestartMachine();
        }
    }

    RestoreAndRelease(ui, saved);
}

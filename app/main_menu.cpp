// The main menu and the program's outer loop.
#include "app/program.h"

#include "codes/key_codes.h"
#include "services/keyboard_mouse.h"
#include "widgets/bar_menu.h"

namespace {

enum Command : int16_t { kAdd = 1, kEdit = 2, kSelect = 3, kQuit = 4 };

}  // namespace

MainMenu BuildMainMenu() {
    MainMenu menu;
    menu.exitKeys.assign(6, std::string());
    menu.exitKeys[1] = std::string(1, keychar::Enter);
    menu.names = {"", "Add", "Edit", "Select", "Quit", ""};
    menu.hotPositions = {0, 1, 1, 1, 1, 0};
    menu.descriptions = {"",
                         "Add a configuration to your system ",
                         "Edit previously created configuration",
                         "Select a configuration to reboot with",
                         "Quit program",
                         ""};
    return menu;
}

void MainMenuLoop(AppState& app) {
    UiBlock& ui = app.ui;
    MainMenu& menu = app.menu;
    for (;;) {
        if (app.onMenuPass) app.onMenuPass(app);
        ResetWindow(ui);
        ui.initialItem = kQuit;
        ui.widgetMode = 0;
        ui.errorSound = 1;
        ui.chosenItem = 0;   // a menu that could not start runs nothing
        BarMenu(ui, menu.names, menu.hotPositions, menu.descriptions, menu.exitKeys);
        // A button that ended the menu must not reach the command's first widget.
        WaitMouseRelease();
        app.lastChosen = ui.chosenItem;
        switch (app.lastChosen) {
        case kAdd: AddConfiguration(app); break;
        case kEdit: EditConfiguration(app); break;
        case kSelect: SelectConfiguration(app); break;
        case kQuit: return;
        default: IdleWait(); break;   // nothing chosen: no busy spin
        }
    }
}

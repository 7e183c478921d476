// The configuration manager's program-wide state and its entry point.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/types.h"
#include "store/catalog.h"
#include "widgets/ui_block.h"

class Platform;

struct MainMenu {
    std::vector<std::string> names;
    std::vector<int16_t> hotPositions;
    std::vector<std::string> descriptions;
    ExitKeys exitKeys;
};

struct AppState {
    UiBlock ui;
    ConfigCatalog catalog;
    LineArray lines;
    std::string startDir;
    MainMenu menu;
    int16_t lastChosen = 0;
    // Called at the start of every pass of the main menu loop (tests watch
    // the state between commands through it).
    std::function<void(const AppState&)> onMenuPass;
};

// Start-up, the main menu loop and Quit. Ends through the platform.
[[noreturn]] void RunProgram(Platform& platform,
                             std::function<void(const AppState&)> onMenuPass = {});

// Main menu (main_menu.cpp).
MainMenu BuildMainMenu();
void MainMenuLoop(AppState& app);

// Commands.
void AddConfiguration(AppState& app);
// The list of titles (title_list.cpp): the number of the configuration
// chosen, 0 when the list was cancelled or could not start.
int PickConfiguration(AppState& app);
void EditConfiguration(AppState& app);
void SelectConfiguration(AppState& app);

// Window reset: the whole screen.
void ResetWindow(UiBlock& ui);

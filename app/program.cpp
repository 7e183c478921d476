// Start-up, the help screen and Quit.
#include "app/program.h"

#include <array>
#include <utility>

#include "services/console.h"
#include "services/library_state.h"
#include "services/program_end.h"
#include "store/change_set.h"
#include "widgets/display_setup.h"

namespace {

// One line of help text and the screen row it goes on.
struct HelpLine {
    int row;
    const char* text;
};

constexpr int kHelpColumn = 2;
// The rows run from 3 to 23 without a gap, which makes 21 entries. The array size has to match:
// one entry too many does not compile, and one too few leaves a null text that DrawHelpScreen
// would still pass on.
constexpr std::array<HelpLine, 21> kHelpScreen = {{
    {3, "The purpose of BOOT-DECK is to maintain multiple system configurations.."},
    {4, "You may create as many as 50  different configurations to select from..."},
    {5, "The configuration files are kept in the root  directory but the  program "},
    {6, "itself may be stored in any directory you choose...."},
    {7, "When you ADD a configuration you are asked for a  TITLE. The title  is a 40"},
    {8, "character description you enter which tells YOU what the configuration does."},
    {9, "The DEFAULT CONFIGURATION is the configuration you were using when you first"},
    {10, "ran this program.  After you enter the title for a configuration you will be"},
    {11, "be passed to a full screen  editor to enter the configuration.  Rather than "},
    {12, "force  you to retype  everything  each time , the default  configuration is "},
    {13, "loaded into the test editor for  you to edit out what  you dont want or add "},
    {14, "new commands to your configuration.  First you are given  the  AUTOEXEC.BAT "},
    {15, "file to edit  and then the  CONFIG.SYS file.  After editing each file press"},
    {16, "F1 to save the new configuration.If you fail to save either of the 2 files "},
    {17, "the operation is aborted. You may abort any operation by pressing ESC !!!"},
    {18, "TEXT EDITOR COMMANDS : [UP/DOWN-CURSOR KEYS] - Up/Down one line"},
    {19, "                       [PAGEUP-PAGEDOWN]     - Up/Down one page"},
    {20, "                       [HOME-END]            - Beginning / End of line"},
    {21, "[CNTRL-N] - Insert line  [CNTRL-T] Delete word  [CNTRL-Y] Delete Line"},
    {22, "[CNTRL-HOME] -First line [CNTRL-END] Last line"},
    {23, "[ESC] - Exit without saving file - [F1] - Save file and exit "},
}};

void DrawHelpScreen() {
    for (const HelpLine& line : kHelpScreen) ConsolePrintAt(line.row, kHelpColumn, line.text);
}

// The directory the program was started from: no trailing backslash except
// for a root.
std::string StartingDirectory() {
    std::string dir = GetCurrentDir(0);
    // A root such as "C:\" has 3 characters and keeps its backslash. Anything longer loses its
    // last character, so "C:\DECK\" becomes "C:\DECK".
    if (dir.size() > 3) dir.pop_back();
    return dir;
}

// Undoes what RunProgram set up: it goes back to the starting directory, since RunProgram moved to
// the root, and clears the screen. LibraryCleanup has to come before EndProgram, which does not
// return.
[[noreturn]] void Quit(const AppState& app) {
    ChangeDir(app.startDir);
    ConsoleSetColours(7, 0);
    ConsoleClear();
    LibraryCleanup();
    EndProgram(kExitQuit);
}

}  // namespace

void RunProgram(Platform& platform, std::function<void(const AppState&)> onMenuPass) {
    // Comes first, because the calls below work through the platform attached here.
    AttachLibrary(platform);
    AppState app;
    app.onMenuPass = std::move(onMenuPass);
    SetupDisplay(app.ui);
    app.catalog = ConfigCatalog{};
    // One element more than the last index, so that index kLineArrayLast itself is valid.
    app.lines.assign(kLineArrayLast + 1, std::string());
    // Must be read before the change to the root on the next line, or Quit would return to the
    // root instead.
    app.startDir = StartingDirectory();
    ChangeDir("\\");
    // A change of several files that a killed run left half done.
    // A journal that cannot be finished now: nothing starts.
    const ChangeResult pending = FinishPendingChanges();
    // Checked before the menu is built or the screen cleared, so no command can work on files that
    // are only partly changed.
    if (pending.outcome == ChangeOutcome::HalfDone) {
        LibraryCleanup();
        EndProgram(kExitChangePending,
                   "boot-deck: a change that an earlier run left half done cannot be finished (" + pending.fault + ")");
    }
    if (pending.outcome == ChangeOutcome::SetAside) ConsoleBeep();   // the commands say what was found
    app.menu = BuildMainMenu();
    ConsoleClear();
    // Drawn only once. The menu loop does not repeat it, so a command that covers the screen has
    // to put it back, as SelectConfiguration does with its saved region.
    DrawHelpScreen();
    HideTextCursor();   // no blinking cursor over the menu
    MainMenuLoop(app);
    // Reached only when Quit is chosen, the one way MainMenuLoop returns.
    Quit(app);
}

// Rows and columns count from 1 and both ends belong to the window, giving 25 rows of 80 columns.
void ResetWindow(UiBlock& ui) {
    ui.winTop = 1;
    ui.winLeft = 1;
    ui.winBottom = 25;
    ui.winRight = 80;
}

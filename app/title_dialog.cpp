/*
 * Draws the box that Add and Edit share and reads a title in it. The handle from OpenTitleDialog
 * must go back to CloseTitleDialog, and TitleInput relies on the text attribute that opening
 * leaves in ui.
 */
#include "app/title_dialog.h"

#include "app/program.h"
#include "services/field_input.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "store/new_config.h"

namespace {

constexpr int16_t kDialogAttr = 0x34;

void PrintText(UiBlock& ui, int16_t row, int16_t col, const std::string& text) {
    PrintAtCell(ui, row, col, text, ui.textAttr);
}

}  // namespace

int16_t OpenTitleDialog(UiBlock& ui, TitleDialog kind, int n) {
    const bool add = kind == TitleDialog::Add;
    ResetWindow(ui);
    ui.saveHandle = 0;
    ui.saveOffset = 0;
    // Taken while the window is still the whole screen, before it shrinks to the box.
    const int16_t saved = SaveRegion(ui);

    ui.winTop = 5;
    ui.winLeft = 15;
    ui.winBottom = 20;
    ui.winRight = 65;
    DrawBox(ui);

    ui.textAttr = kDialogAttr;
    if (add)
        PrintText(ui, 5, 30, "[ ADD CONFIGURATION ]");
    else
        PrintText(ui, 5, 29, "[ EDIT CONFIGURATION ]");
    PrintText(ui, 8, 20, add ? "Enter a Title for this configuration :" : "Edit Title for this configuration :");
    PrintText(ui, 11, 20, std::string(40, '\xC4'));
    PrintText(ui, 14, 20, "Configuration # : " + NumberText(n));
    return saved;
}

void CloseTitleDialog(UiBlock& ui, int16_t savedScreen) {
    // TitleInput moves the window's top left corner, so the full window is set again first.
    ResetWindow(ui);
    RestoreAndRelease(ui, savedScreen);
}

void TitleInput(UiBlock& ui, std::string& title, int16_t row, int16_t col) {
    ui.winLeft = col;
    ui.winTop = row;
    PrintAt(ui, title);
    // The field is exactly as wide as the title passed in, so its length limits what can be typed.
    ui.fieldLength = static_cast<int16_t>(title.size());
    ExtendedKeysEnd(ui) = CtrlKeysEnd(ui) = ControlCharsTyped(ui) = 0;
    FieldCursor(ui) = 1;
    ui.fillChar = ' ';
    SoundOn();
    title = FieldInput(ui, title);
}

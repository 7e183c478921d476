// One look at the keyboard and the mouse, as a key string and event fields.
#include "widgets/key_reader.h"

#include "codes/key_codes.h"
#include "services/keyboard_mouse.h"
#include "services/types.h"

void ReadKeyEvent(UiBlock& ui, std::string& key) {
    ui.leftButton = ui.rightButton = ui.shiftState = ui.keyScan = ui.keyChar = 0;
    key.clear();
    PollInput(ui);
    if (!ui.leftButton && !ui.rightButton && (ui.keyScan > 0 || ui.keyChar > 0)) key = ReadKeyString();
    ui.shiftState &= 0x0F;
    if (ui.keyScan == scan::Enhanced && ui.keyChar == keychar::Enter) ui.keyScan = scan::Enter;
    // Alt+digit counts as the digit key.
    if (ui.keyChar == 0 && ui.keyScan >= scan::AltDigit1 && ui.keyScan <= scan::AltDigit0) {
        ui.keyScan = static_cast<int16_t>(ui.keyScan - scan::AltDigit1 + scan::Digit1);
        key = ExtendedKey(static_cast<uint8_t>(ui.keyScan));
    }
}

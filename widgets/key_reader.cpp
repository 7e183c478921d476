// One look at the keyboard and the mouse, as a key string and event fields.
#include "widgets/key_reader.h"

#include "services/keyboard_mouse.h"
#include "services/types.h"

namespace {

constexpr int16_t kEnhancedScan = 224;
constexpr int16_t kEnterScan = 28;
constexpr int16_t kAltDigitFirst = 120, kAltDigitLast = 129, kAltDigitShift = 118;

}  // namespace

void ReadKeyEvent(UiBlock& ui, std::string& key) {
    ui.leftButton = ui.rightButton = ui.shiftState = ui.keyScan = ui.keyChar = 0;
    key.clear();
    PollInput(ui);
    if (!ui.leftButton && !ui.rightButton && (ui.keyScan > 0 || ui.keyChar > 0)) key = ReadKeyString();
    ui.shiftState &= 0x0F;
    if (ui.keyScan == kEnhancedScan && ui.keyChar == 13) ui.keyScan = kEnterScan;
    if (ui.keyChar == 0 && ui.keyScan >= kAltDigitFirst && ui.keyScan <= kAltDigitLast) {
        ui.keyScan = static_cast<int16_t>(ui.keyScan - kAltDigitShift);
        key = ExtendedKey(static_cast<uint8_t>(ui.keyScan));
    }
}

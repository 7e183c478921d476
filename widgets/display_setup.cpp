// The display set-up: hardware set-up, defaults, colour scheme, cursor shapes.
#include "widgets/display_setup.h"

#include "codes/key_codes.h"
#include "services/library_state.h"
#include "services/program_end.h"

namespace {

constexpr int32_t kFreshChecksum = 17000;

void StoreDefaults(UiBlock& ui) {
    ui.widgetMode = 0;
    ui.frameStyle = 1;
    ui.shadowSide = 0;
    ui.shadowWidth = 2;
    ui.shadowDepth = 1;
    ui.descRow = 25;
    ui.fillChar = 176;
    ui.errorSound = 11;
    ui.tabWidth = 8;
    ui.rightButtonChar = keychar::Esc;   // a right click counts as ESC
    ui.rightButtonScan = scan::Esc;
    ui.shadowAttr = 0x08;
}

void StoreColourScheme(UiBlock& ui) {
    ui.frameAttr = 0x34;
    ui.textAttr = 0x30;
    ui.highlightAttr = 0x4F;
    ui.thumbAttr = 0x31;
    ui.titleAttr = 0x1F;
    ui.menuAttr = 0x30;
    ui.menuHighlightAttr = 0x4F;
    ui.menuHotAttr = 0x34;
    ui.descAttr = 0x30;
}

void StoreMonoScheme(UiBlock& ui) {
    ui.frameAttr = 0x07;
    ui.textAttr = 0x07;
    ui.highlightAttr = 0x70;
    ui.thumbAttr = 0x0F;
    ui.titleAttr = 0x0F;
    ui.menuAttr = 0x07;
    ui.menuHighlightAttr = 0x70;
    ui.menuHotAttr = 0x0F;
    ui.descAttr = 0x07;
}

void StoreCursorShapes(UiBlock& ui) {
    const bool colour = ui.videoSegment == kColourSegment;
    ui.cursorStart = colour ? 6 : 12;
    ui.cursorEnd = colour ? 7 : 13;
    ui.insertCursorStart = colour ? 4 : 5;
    ui.insertCursorEnd = colour ? 7 : 13;
}

}  // namespace

void SetupDisplay(UiBlock& ui) {
    ui.listChecksum = kFreshChecksum;
    SystemSetup(ui);
    if (LastError() != 0) EndProgram(kExitBadStart);
    StoreDefaults(ui);
    if (ui.videoSegment == kMonoSegment || ui.videoMode == 2)
        StoreMonoScheme(ui);
    else
        StoreColourScheme(ui);
    StoreCursorShapes(ui);
    if (ui.mouseButtons != 0) {
        ui.winTop = 1;
        ui.winLeft = 1;
        ui.winBottom = ui.screenRows;
        ui.winRight = ui.screenCols;
        MouseWindow(ui);
    }
}

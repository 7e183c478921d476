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
    // BarMenu shows descriptions on this row; 0 turns them off.
    ui.descRow = 25;
    ui.fillChar = 176;
    ui.errorSound = 11;
    ui.tabWidth = 8;
    ui.rightButtonChar = keychar::Esc;   // a right click counts as ESC
    ui.rightButtonScan = scan::Esc;
    ui.shadowAttr = 0x08;
}

// The attributes of the colour and the monochrome scheme.
struct Scheme {
    int16_t frame, text, highlight, thumb, title, menu, menuHighlight, menuHot, desc;
};
// Text attributes hold the background in the high digit and the foreground in the low one: 0x4F is
// bright white on red, 0x70 black on light grey.
constexpr Scheme kColourScheme = {0x34, 0x30, 0x4F, 0x31, 0x1F, 0x30, 0x4F, 0x34, 0x30};
constexpr Scheme kMonoScheme = {0x07, 0x07, 0x70, 0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x07};

void StoreScheme(UiBlock& ui, const Scheme& s) {
    ui.frameAttr = s.frame;
    ui.textAttr = s.text;
    ui.highlightAttr = s.highlight;
    ui.thumbAttr = s.thumb;
    ui.titleAttr = s.title;
    ui.menuAttr = s.menu;
    ui.menuHighlightAttr = s.menuHighlight;
    ui.menuHotAttr = s.menuHot;
    ui.descAttr = s.desc;
}

// Scan lines within a character cell: 6 to 7 on the colour segment and 12 to 13 otherwise, with a
// taller block for insert mode.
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
    // Mode 2 takes the monochrome colours even on the colour segment, while the cursor shapes
    // follow the segment alone.
    const bool mono = ui.videoSegment == kMonoSegment || ui.videoMode == 2;
    StoreScheme(ui, mono ? kMonoScheme : kColourScheme);
    StoreCursorShapes(ui);
    // With a mouse present, the window fields are left covering the whole screen.
    if (ui.mouseButtons != 0) {
        ui.winTop = 1;
        ui.winLeft = 1;
        ui.winBottom = ui.screenRows;
        ui.winRight = ui.screenCols;
        MouseWindow(ui);
    }
}

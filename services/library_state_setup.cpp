// One-time hardware set-up, mouse detection and pointer range, current directory.
#include "platform/drive/drive.h"
#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// Modes above 7 are graphics modes, which only the test platform reports.
int16_t SegmentForMode(int mode) {
    if (mode == 7) return kMonoSegment;
    return mode < 7 ? kColourSegment : kGraphicsSegment;
}

int16_t ButtonCount(uint16_t reported) {
    switch (reported) {
    case 0xFFFF:
    case 2: return 2;
    case 3: return 3;
    default: return 1;
    }
}

}  // namespace

void SystemSetup(UiBlock& ui) {
    LibraryState& lib = Library();
    lib.lastError = 0;

    // The host reports its display directly: no adapter probing, no retrace
    // to wait for, and no DOS version that any host service would read.
    DisplayInfo d = Host().display();
    ui.videoMode = static_cast<int16_t>(d.mode);
    ui.screenCols = static_cast<int16_t>(d.cols);
    ui.screenRows = static_cast<int16_t>(d.rows);
    ui.videoSegment = SegmentForMode(d.mode);

    lib.screenCols = ui.screenCols;
    lib.videoMode = ui.videoMode;

    ui.mouseButtons = MouseReset();
    ui.mouseBits = lib.mousePresent ? ui.mouseButtons : 0;
    // The clean-up runs through LibraryCleanup before the program ends.
}

int16_t MouseReset() {
    LibraryState& lib = Library();
    if (lib.mousePresent) return lib.buttonCount;
    lib.pointerShown = false;
    MouseResetInfo info = Host().mouseReset();
    if (!info.vectorSet || info.vectorIsIret) return 0;
    if (info.status != 0xFFFF) return 0;
    lib.mousePresent = true;
    lib.buttonCount = ButtonCount(info.buttons);
    return lib.buttonCount;
}

void MouseWindow(UiBlock& ui) {
    if (!Library().mousePresent) return;
    Host().mouseRange(false, (ui.winLeft - 1) * 8, (ui.winRight - 1) * 8);
    Host().mouseRange(true, (ui.winTop - 1) * 8, (ui.winBottom - 1) * 8);
}

std::string GetCurrentDir(int16_t drive) {
    SetLastError(0);
    int number = drive & 0x1F;
    if (int err = Drive::checkDrive(number)) {
        SetLastError(static_cast<int16_t>(err));
        return {};
    }
    std::string dir = "C:\\" + Host().drive().currentDir();
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

int16_t ChangeDir(const std::string& dosPath) {
    SetLastError(0);
    int err = Host().drive().changeDir(dosPath);
    SetLastError(static_cast<int16_t>(err));
    return static_cast<int16_t>(err);
}

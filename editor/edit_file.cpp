// Editing one file on the whole screen: ESC leaves, F1 saves and leaves.
#include "editor/edit_file.h"

#include "codes/key_codes.h"
#include "editor/edit_text.h"
#include "services/console.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "services/program_end.h"

namespace {

// The number as it is printed with its sign, a blank in place of a plus sign.
std::string SignedNumber(int code) { return (code < 0 ? "" : " ") + std::to_string(code); }

std::string SaveFailureMessage(int16_t code) {
    if (code > 0) return ErrorText(code);
    return "Error " + SignedNumber(code) + " writing array...";
}

}  // namespace

void EditFile(UiBlock& ui, LineArray& lines, const std::string& fileName) {
    const ExitKeys exitKeys = {"", std::string(1, keychar::Esc), ExtendedKey(scan::F1)};
    ui.winTop = 1;
    ui.winLeft = 1;
    ui.winBottom = 25;
    ui.winRight = 80;
    ui.clickOutsideEnds = -1;
    ui.widgetMode = 0;
    ui.frameStyle = 4;
    ui.errorSound = 11;
    const std::string status = "[ESC] - Exit without saving  [F1] Save and Exit   FILE=" + fileName;

    EditText(ui, status, lines, exitKeys);
    if (ui.keyScan == scan::F1 && ui.keyChar != kEditorNotStarted) {
        if (SaveEditedLines(fileName, lines, ui.hitLast) != 0) {
            // The platform restores the terminal, then prints the message.
            EndProgram(kExitSaveFailed, SaveFailureMessage(LastError()));
        }
    }
    HideTextCursor();
}

int16_t SaveEditedLines(const std::string& fileName, const LineArray& lines, int lineCount) {
    int32_t count = lineCount + 2;
    return WriteLineArray(fileName, lines, count);
}

// A full-screen editor run on the test platform: the lines, a key script that
// ends with ESC, and what the screen, the cursor and the speaker show after it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "editor/edit_text.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "services/sound_timer.h"
#include "widgets/ui_block.h"
#include "tests/support/test_machine.h"
#include "widgets/display_setup.h"

// A key script: characters and keys without a character.
using Script = std::vector<KeyEvent>;

inline Script Text(const std::string& text) {
    Script s;
    for (unsigned char c : text) s.push_back(KeyForChar(c));
    return s;
}

inline Script Ext(uint8_t scanCode, int times = 1) { return Script(static_cast<size_t>(times), ExtKey(scanCode)); }

inline Script Ctrl(char letter) { return {CtrlLetter(letter)}; }

inline Script operator+(Script a, const Script& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr uint8_t kLeftJunction = 0xB4, kRightJunction = 0xC3, kFrameLine = 0xC4;

struct EditorFixture : TestMachine<> {
    UiBlock ui;
    LineArray lines = LineArray(kLineArrayLast + 1);
    ExitKeys exitKeys = {"", std::string(1, '\x1b'), ExtendedKey(scan::F1)};

    explicit EditorFixture(DisplayInfo info = {}) : TestMachine(info) {
        SetupDisplay(ui);
        SoundOn();   // refusals reach the speaker log
        ui.winTop = 1, ui.winLeft = 1, ui.winBottom = 25, ui.winRight = 80;
        ui.frameStyle = 4;
        ui.clickOutsideEnds = -1;
        ui.widgetMode = 1;   // keep the editor's screen after it ends, to read it
    }

    void setLines(std::initializer_list<std::string> text) {
        int k = 1;
        for (const auto& t : text) lines[static_cast<size_t>(k++)] = t;
    }
    void setLines(const std::vector<std::string>& text) {
        for (size_t k = 0; k < text.size(); ++k) lines[k + 1] = text[k];
    }
    // Lines 1..n all holding text ("line 1", "line 2", ...).
    void numberedLines(int n) {
        for (int k = 1; k <= n; ++k) lines[static_cast<size_t>(k)] = "line " + std::to_string(k);
    }

    void script(const Script& keys) {
        for (const KeyEvent& k : keys) host.key(k);
    }
    // A quick click, and a moment before the next key (a key typed while the
    // scroll bar follows the mouse is dropped).
    void click(int row, int col, uint16_t button = 1) {
        host.click(row, col, button);
        for (int i = 0; i < 3; ++i) host.pause(0.05);
    }
    // Runs the editor on the keys, then ESC.
    void run(const Script& keys, const std::string& title = "") {
        script(keys);
        host.key(KeyForChar(27));
        runScripted(title);
    }
    // Runs the editor on what is already scripted (which must end it).
    void runScripted(const std::string& title = "") { EditText(ui, title, lines, exitKeys); }

    // The indicator text between its junctions in the bottom frame line.
    std::string indicator() const {
        std::string row = host.rowText(ui.winBottom);
        size_t a = row.find(static_cast<char>(kLeftJunction));
        size_t b = row.find(static_cast<char>(kRightJunction), a == std::string::npos ? 0 : a);
        if (a == std::string::npos || b == std::string::npos) return {};
        return row.substr(a + 1, b - a - 1);
    }
    int refusals() const { return host.count(SoundKind::Effect, 11); }
    // The text of the cursor's screen row, cells textLeft..textRight.
    std::string screenRow(int row) const { return host.text(row, ui.winLeft + 1, ui.winRight - ui.winLeft - 1); }
};

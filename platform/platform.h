// The machine as the services see it: video buffer and hardware cursor,
// BIOS keyboard queue, mouse driver, timer, speaker, the drive, restart and
// program end. Two implementations: the terminal and the scripted test
// platform. Both share the drive layer (drive.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "codes/exit_status.h"

class Drive;

struct DisplayInfo {
    int mode = 3;          // BIOS video mode: 3 colour text, 7 monochrome text
    int rows = 25;
    int cols = 80;
};

// One BIOS keyboard word plus the shift flags that came with it.
struct KeyEvent {
    uint8_t scan = 0;
    uint8_t ch = 0;
    uint8_t shift = 0;     // bit 0/1 Shift, bit 2 Ctrl, bit 3 Alt
    bool pasted = false;   // part of a paste, not typed
};

// What the mouse driver's reset reports.
struct MouseResetInfo {
    bool vectorSet = false;      // INT 33h vector is not 0000:0000
    bool vectorIsIret = false;   // it points at an interrupt-return instruction
    uint16_t status = 0;         // FFFFh: driver and mouse present
    uint16_t buttons = 0;        // button count as the driver reports it
};

// The mouse driver's answer to a position poll, in virtual pixels
// (eight per character cell).
struct MouseReport {
    uint16_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
    int x = 0;
    int y = 0;
};

// What a sound request was: the console beep, a sound effect, the reject tone.
enum class SoundKind { ConsoleBeep, Effect, RejectTone };

class Platform {
public:
    virtual ~Platform() = default;

    // Display: the text video buffer is rows x cols cells of two bytes
    // (character, attribute), the PC layout.
    virtual DisplayInfo display() const = 0;
    virtual std::span<uint8_t> videoBuffer() = 0;
    virtual void setCursorPosition(int row, int col) = 0;   // 1-based
    virtual void setCursorShape(int start, int end) = 0;     // bit 5 of start: hidden

    // Keyboard: a queue that can be looked at without taking the key.
    virtual bool peekKey(KeyEvent& key) = 0;
    virtual KeyEvent readKey() = 0;          // takes the waiting key (waits if none)
    virtual uint8_t keyboardFlags() = 0;     // BIOS shift flags; bit 7 Insert state

    // Mouse driver.
    virtual MouseResetInfo mouseReset() = 0;
    virtual void mouseShow(bool shown) = 0;
    virtual void mouseRange(bool vertical, int min, int max) = 0;  // virtual pixels
    virtual MouseReport mouseState() = 0;    // one driver poll

    // Nothing pending: show the screen and wait for input (or for what is
    // pending in the platform itself to change).
    virtual void idle() = 0;

    // Time.
    virtual uint32_t biosTicks() = 0;        // 1193182 / 65536 ticks a second
    virtual void waitTickChange() = 0;       // sleeps until biosTicks() changes
    virtual double clockSeconds() = 0;       // monotonic time of day
    virtual void sleepUntil(double seconds) = 0;  // may return early on input

    // Speaker.
    virtual void sound(SoundKind kind, int effect) = 0;

    // The one drive, C:.
    virtual Drive& drive() = 0;

    // Leaving the program. failedCopies names root files that a restart
    // could not replace (empty: none). Neither returns.
    [[noreturn]] virtual void restart(std::string_view failedCopies) = 0;
    [[noreturn]] virtual void endProgram(int status, std::string_view message) = 0;
};

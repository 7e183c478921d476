// The scripted test platform: keys and mouse actions from a script, a clock
// that moves on when the program waits, the video buffer to read back, a log
// of sounds and of the end of the program, and real files through the drive
// layer.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/keyboard_queue.h"
#include "platform/mouse_tracker.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

// Thrown by the test platform where the program ends (Quit, a failed save,
// the restart) and when the script has run out while the program still waits.
struct ProgramEnd {
    int status = 0;
    std::string message;
    bool restarted = false;
    std::string failedCopies;
    bool scriptExhausted = false;
    bool hung = false;             // a loop that polled without ever waiting
};

struct SoundEvent {
    SoundKind kind;
    int effect;
    double time;
};

class TestPlatform : public Platform {
public:
    explicit TestPlatform(const std::filesystem::path& driveRoot, DisplayInfo info = {});
    // Drive C: on a FAT image (`imageFile` names it).
    TestPlatform(const std::filesystem::path& imageFile, std::unique_ptr<FatImage> image, DisplayInfo info = {});

    // --- script: each step is delivered when the program next waits (idle).
    void key(KeyEvent k);                         // one key
    void type(const std::string& text);           // one key per byte (KeyForChar)
    void ext(uint8_t scanCode, uint8_t shift = 0); // a key without a character
    void press(int row, int col, uint16_t button = 1);
    void move(int row, int col);
    void release(uint16_t button = 1);
    void click(int row, int col, uint16_t button = 1);  // press and release together
    void pause(double seconds);                    // the user does nothing for a while
    // Keys that all arrive at one idle wait, as typed faster than the program
    // reads (a held key); those that find the keyboard buffer full are dropped.
    void burst(const std::vector<KeyEvent>& keys);
    // A paste: every byte a key (KeyForChar) marked as pasted, all at one idle wait.
    void paste(const std::string& text);
    size_t stepsLeft() const { return steps_.size(); }

    // Idle waits allowed once the script is empty before the run counts as
    // hung (ProgramEnd with scriptExhausted).
    int idleBudget = 200;
    // Polls and clock reads allowed between two idle waits before the run
    // counts as a loop that never waits (ProgramEnd with hung).
    long pollBudget = 1'000'000;
    // Called at the start of every idle wait (before the next step is
    // delivered); it may add steps.
    std::function<void()> onIdle;

    // --- devices
    void setMouse(MouseResetInfo info) { mouseInfo_ = info; }
    void setNoMouse() { mouseInfo_ = MouseResetInfo{}; }

    // --- reading back
    uint8_t charAt(int row, int col) const;
    uint8_t attrAt(int row, int col) const;
    std::string rowText(int row) const;                 // the row's characters
    std::string text(int row, int col, int len) const;
    int cursorRow = 0, cursorCol = 0, cursorStartLine = 6, cursorEndLine = 7;
    bool pointerShown = false;
    std::vector<SoundEvent> sounds;
    int bufferFullBells = 0;   // bells for keys that found the keyboard buffer full
    int count(SoundKind kind, int effect = -1) const;
    double now = 0.0;    // seconds since the start of the run
    std::vector<uint8_t> video;

    // --- Platform
    DisplayInfo display() const override { return info_; }
    std::span<uint8_t> videoBuffer() override { return video; }
    void setCursorPosition(int row, int col) override;
    void setCursorShape(int start, int end) override;
    bool peekKey(KeyEvent& key) override;
    KeyEvent readKey() override;
    uint8_t keyboardFlags() override;
    MouseResetInfo mouseReset() override { return mouseInfo_; }
    void mouseShow(bool shown) override { pointerShown = shown; }
    void mouseRange(bool vertical, int min, int max) override { mouse_.setRange(vertical, min, max); }
    MouseReport mouseState() override;
    void idle() override;
    uint32_t biosTicks() override;
    void waitTickChange() override;
    double clockSeconds() override;
    void sleepUntil(double seconds) override;
    void sound(SoundKind kind, int effect) override;
    Drive& drive() override { return drive_; }
    [[noreturn]] void restart(std::string_view failedCopies) override;
    [[noreturn]] void endProgram(int status, std::string_view message) override;

private:
    struct Step {
        enum Kind { Key, Keys, Press, Move, Release, Click, Pause } kind;
        KeyEvent key{};
        std::vector<KeyEvent> keys{};
        int row = 0, col = 0;
        uint16_t button = 0;
        double seconds = 0;
    };
    DisplayInfo info_;
    Drive drive_;
    MouseTracker mouse_;
    MouseResetInfo mouseInfo_{true, false, 0xFFFF, 2};
    std::deque<Step> steps_;
    KeyboardQueue keys_;
    int mouseRow_ = 1, mouseCol_ = 1;
    int idleAfterScript_ = 0;
    long pollsSinceIdle_ = 0;

    void deliver(const Step& s);
    void countPoll();
};

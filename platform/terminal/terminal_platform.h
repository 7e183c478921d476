// The platform on a terminal (ncursesw): the video buffer drawn onto the
// terminal, keys and mouse reports decoded from its bytes, the bell as the
// speaker, a monotonic clock as the timer.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/terminal/key_decoder.h"
#include "platform/keyboard_queue.h"
#include "platform/mouse_tracker.h"
#include "platform/platform.h"
#include "platform/terminal/text_style.h"

struct screen;   // the ncurses screen
class ScreenPresenter;

// The request for a larger terminal on one of `cols` x `rows`, wrapped at
// blanks so that it fits (the last column kept free); the size the terminal
// has is never cut.
std::vector<std::string> SizeRequest(int cols, int rows);

// The start-up calls that take the terminal over, as the fault hook sees
// them (tests): a non-zero errno from the hook fails that call with it.
enum class TerminalCall { RawMode, InputDescriptor, SignalStack, Signals };
using TerminalFaultHook = std::function<int(TerminalCall)>;

class TerminalPlatform : public Platform {
public:
    // Opens the controlling terminal (/dev/tty) and takes it over. Drive C:
    // is the folder `root`; `startDir` (inside it) is the current directory
    // and the folder a restart command runs in. Null, with the reason in
    // `error`, when there is no terminal to draw on.
    static std::unique_ptr<TerminalPlatform> open(const std::filesystem::path& root,
                                                  const std::filesystem::path& startDir,
                                                  std::string& error);
    // Drive C: is the FAT image `image` (null: the folder), and `root` names
    // its file. A failed start gives the terminal back as it was.
    static std::unique_ptr<TerminalPlatform> open(const std::filesystem::path& root,
                                                  const std::filesystem::path& startDir,
                                                  std::string& error,
                                                  std::unique_ptr<FatImage> image,
                                                  TerminalFaultHook faults = {});
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    DisplayInfo display() const override;
    std::span<uint8_t> videoBuffer() override { return video_; }
    void setCursorPosition(int row, int col) override;
    void setCursorShape(int start, int end) override;
    bool peekKey(KeyEvent& key) override;
    KeyEvent readKey() override;
    uint8_t keyboardFlags() override;
    MouseResetInfo mouseReset() override;
    void mouseShow(bool) override {}   // the terminal shows its own pointer
    void mouseRange(bool vertical, int min, int max) override { mouse_.setRange(vertical, min, max); }
    MouseReport mouseState() override { return mouse_.poll(); }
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
    static constexpr int kScreenRows = 25, kScreenCols = 80;

    TerminalPlatform(const std::filesystem::path& root, const std::filesystem::path& startDir,
                     std::unique_ptr<FatImage> image);

    struct Cursor {
        int row = 1, col = 1;
        bool visible = true;
        bool block = false;
        bool operator==(const Cursor&) const = default;
    };

    Drive drive_;
    std::filesystem::path startDir_;
    TerminalFaultHook faults_;
    int fd_ = -1;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    screen* screen_ = nullptr;
    bool open_ = false;

    // Display.
    ColourDepth depth_ = ColourDepth::Sixteen;
    bool utf8_ = true;
    std::vector<uint8_t> video_;
    std::vector<uint8_t> shown_;   // what the terminal shows; empty: nothing known
    int termRows_ = 0, termCols_ = 0;
    bool tooSmallShown_ = false;
    int cursorRow_ = 1, cursorCol_ = 1, cursorStart_ = 6, cursorEnd_ = 7;
    Cursor shownCursor_;
    bool cursorKnown_ = false;
    int shownShape_ = -1;          // cursor style last sent (-1 none)
    std::string shapeUnderline_, shapeBlock_, shapeReset_;
    std::string tabStopClear_;     // clears the presenter's tab stop
    std::string cursorVisible_, cursorInvisible_;
    bool askMargins_ = false;      // the terminal was asked whether it has margins
    bool plain_ = false;           // BOOTDECK_TERMINAL=plain: no margins, column edits or tab stop
    bool marginsAnswered_ = false;   // the first answer of each kind counts
    bool classAnswered_ = false;
    std::unique_ptr<ScreenPresenter> presenter_;
    std::string clearScreen_;      // default colours, screen cleared
    std::string inputModesOn_, inputModesOff_;   // application keypad, bracketed paste

    // Input.
    KeyDecoder decoder_;
    double escDeadline_ = 0;
    KeyboardQueue keys_;
    bool keyDropped_ = false;      // a key was dropped: one bell is due
    MouseTracker mouse_;
    bool mouseAvailable_ = false;
    int pressProbes_ = 0;          // idle waits after a press that still wake
    bool heldRepeats_ = false;     // a timed wait came while a button was held

    // Time.
    double startTime_ = 0;

    bool start(std::string& error);
    int fault(TerminalCall call) const { return faults_ ? faults_(call) : 0; }
    bool setRawMode(std::string& error);
    bool installSignals(std::string& error);
    void setUpColours();
    void setUpKeys();
    void setUpCursorShapes();
    void setUpPresenter();
    void prepareReset();

    static bool takeResize();   // the terminal's size changed since the last call
    static bool takeContinued();   // the program was stopped and has gone on since
    void resumeAfterStop();
    void present();
    void checkSize();
    void showTooSmall();
    bool tooSmall() const { return termRows_ < kScreenRows || termCols_ < kScreenCols; }
    void presentCursor();

    double now() const;
    // Waits for terminal input for at most `seconds` (negative: no limit,
    // though a lone ESC still ends at its delay); returns whether any key or
    // mouse event arrived. A resize or another signal ends the wait early.
    bool waitInput(double seconds);
    double idleLimit();            // how long the idle wait may block; negative: no limit
    void noteTimedWait();
    // Reads what the terminal has sent, as much as the keyboard buffer has
    // room for (the rest stays in the terminal's buffer); whether any key
    // or mouse event arrived.
    bool readInput();
    bool deliver();               // decoded events into the buffer while it has room
    bool inputReadable() const;   // the terminal has bytes not yet read
    void take(const InputEvent& e);

    void takeAnswers();
    // Reports and answers on their way must not reach the shell.
    void drainInput();
    void restoreTerminal(bool clearScreen);
    void reportDrive() const;
    void writeTty(std::string_view bytes);
};

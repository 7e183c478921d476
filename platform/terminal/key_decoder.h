// Turns the bytes a terminal sends into PC keyboard words and mouse events:
// typed characters (UTF-8 mapped to code page 437), control characters,
// ESC-prefixed Alt keys, CSI and SS3 key sequences with xterm modifiers,
// sequences from the terminal's description, and SGR (and X10) mouse
// reports.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

struct InputEvent {
    enum class Kind { Key, MousePress, MouseRelease, MouseMove };
    Kind kind = Kind::Key;
    KeyEvent key{};
    uint16_t button = 0;     // mouse: bit 0 left, bit 1 right, bit 2 middle
    int row = 0, col = 0;    // mouse: 1-based cell
};

// Modifier bits of a terminal key (xterm numbering less one).
namespace keymod {
constexpr int Shift = 1, Alt = 2, Ctrl = 4;
}

// The keys that have no character: cursor and editing keys, F1-F12.
enum class PcKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Centre,
                   F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };

// The BIOS key word of such a key with modifiers (Alt before Ctrl before
// Shift, as the PC's keyboard handler decides); the shift flags carry them all.
KeyEvent PcKeyEvent(PcKey key, int mods);

// The PC key of a terminal key as ncurses names it ("KEY_UP", "KEY_F(5)",
// "KEY_SRIGHT", and the extended names "kRIT5", "kHOM3" ...). False for a
// name that has no PC key.
bool PcKeyForKeyName(std::string_view name, KeyEvent& key);

class KeyDecoder {
public:
    // utf8: bytes from 80h up are UTF-8; otherwise each is a Latin-1 character.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // A key sequence from the terminal's description. Sequences of one byte,
    // or not starting with ESC, are ignored (characters are decoded as such).
    void addSequence(std::string bytes, KeyEvent key);

    // Takes bytes from the terminal and decodes every complete event. Each
    // byte is looked at a bounded number of times, whatever the input.
    void feed(std::string_view bytes);

    // Something is held back for the next bytes: an ESC, the start of a
    // sequence or character, a sequence too long to keep that is being
    // skipped to its end, or a paste whose end has not come.
    bool waiting() const { return !buf_.empty() || skipping_ || paste_; }

    // Between the marks of a bracketed paste: every character is a key of
    // the paste (KeyEvent::pasted), line ends are Enter, other control
    // characters and sequences are dropped.
    bool inPaste() const { return paste_; }

    // Bytes held back (never more than a sequence's limit).
    size_t held() const { return buf_.size(); }

    // No further byte came in time: what is held is taken as it stands
    // (a lone ESC is the Esc key, ESC + '[' is Alt+[, a partial character
    // is dropped, a sequence being skipped ends, so does a paste).
    void expire();

    // The next decoded event, in arrival order; peek leaves it there.
    bool next(InputEvent& event);
    bool peek(InputEvent& event) const;
    bool hasEvent() const { return !out_.empty(); }

    // The next answer to a mode request (ESC [ ? mode ; value $ y), which
    // is no key.
    bool takeModeReport(int& mode, int& value);
    // The next answer to the device attributes request (ESC [ ? class ; ... c):
    // the terminal's class, 64 for the VT420 family, 65 for the VT520.
    bool takeDeviceClass(int& deviceClass);

private:
    enum class Status { Done, NeedMore };
    std::string buf_;              // an incomplete sequence or character
    bool skipping_ = false;        // inside an overlong sequence: drop up to its final byte
    bool paste_ = false;           // inside a bracketed paste
    bool pasteCr_ = false;         // the last pasted byte was CR (an LF after it ends no line)
    std::deque<InputEvent> out_;
    std::deque<std::pair<int, int>> modeReports_;
    std::deque<int> deviceClasses_;
    std::vector<std::pair<std::string, KeyEvent>> table_;
    bool utf8_;

    void decode(bool final);
    size_t skip(std::string_view s);
    Status decodeOne(std::string_view s, bool final, size_t& used);
    Status decodePasted(std::string_view s, bool final, size_t& used);
    Status decodeEscape(std::string_view s, bool final, size_t& used);
    Status decodeTable(std::string_view s, bool final, size_t& used, bool& matched);
    Status decodeCsi(std::string_view s, bool final, size_t& used);
    Status decodeSs3(std::string_view s, bool final, size_t& used);
    Status decodeChar(std::string_view s, bool final, size_t& used, bool alt);
    void emitKey(KeyEvent k);
    void emitMouse(int code, int x, int y, bool release);
};

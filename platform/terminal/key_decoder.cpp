/*
 * Decodes terminal input in steps over a buffer that keeps whatever is still incomplete. Each step
 * looks at the bytes from the current position and either reports how many it used or asks for
 * more, which leaves them for the next feed. Between paste marks the pasted-text decoder runs;
 * elsewhere an ESC is tried against the described sequences first, then the built-in CSI and SS3
 * forms, then Alt with a character. The timeout runs the same steps with waiting forbidden. Keys
 * and mouse events share one queue in arrival order, while the terminal's answers go to queues of
 * their own.
 */
#include "platform/terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <tuple>

#include "platform/cp437.h"
#include "platform/pc_keys.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr size_t kMaxSequence = 64;   // longer CSI sequences are garbage

// One row per PcKey, in the order of that enum: PcKeyEvent uses the key's value as the index, so a
// key added or moved there needs the same change in the table.
struct Codes {
    uint8_t plain, shift, ctrl, alt;
};

// BIOS scan codes of the keys without a character (enhanced keyboard).
constexpr std::array<Codes, 23> kCodes = {{
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x53, 0x93, 0xA3},  // Del
    {0x4C, 0x4C, 0x8F, 0x4C},  // keypad centre
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},  // F1-F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
}};

// Translates the terminal's modifier bits to the PC's shift flags. The terminal does not say which
// Shift is down, so the left one is reported.
uint8_t ShiftFlags(int mods) {
    uint8_t f = 0;
    if (mods & keymod::Shift) f |= shiftbit::LeftShift;
    if (mods & keymod::Ctrl) f |= shiftbit::Ctrl;
    if (mods & keymod::Alt) f |= shiftbit::Alt;
    return f;
}

// xterm's modifier parameter (1 + bits; 8 is Meta, taken as Alt).
int ModsFromParam(int param) {
    // 0 (left out) and 1 both mean no modifier. 5 gives bits 4, which is Ctrl; 9 gives bits 8,
    // which becomes Alt.
    if (param < 2) return 0;
    int bits = param - 1;
    int mods = bits & (keymod::Shift | keymod::Alt | keymod::Ctrl);
    if (bits & 8) mods |= keymod::Alt;
    return mods;
}

// n counts from 1 and must not pass 12, or the result indexes beyond kCodes; it relies on F1 to
// F12 being consecutive in PcKey.
PcKey FunctionKey(int n) { return static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1); }

// The key of a typed byte below 80h.
KeyEvent CharKey(uint8_t c) {
    switch (c) {
    case 0x00: return {0x03, 0, shiftbit::Ctrl};      // Ctrl+2 (Ctrl+Space)
    case 0x0A: return KeyForChar(13);                 // a line feed is Enter
    case 0x1C: return {0x2B, 0x1C, shiftbit::Ctrl};   // Ctrl+Backslash
    case 0x1D: return {0x1B, 0x1D, shiftbit::Ctrl};   // Ctrl+]
    case 0x1E: return {0x07, 0x1E, shiftbit::Ctrl};   // Ctrl+6
    case 0x1F: return {0x0C, 0x1F, shiftbit::Ctrl};   // Ctrl+-
    default: return KeyForChar(c);
    }
}

// The same key with Alt held, as the PC reports it.
KeyEvent AltKey(KeyEvent k) {
    const uint8_t alt = shiftbit::Alt;
    // A key without a character no longer carries its PcKey, so PcKeyEvent is searched backwards
    // for it. The shift flags must match as well as the scan code, since Up and Shift+Up are both
    // 48h. Ctrl+Left (73h) is found this way and becomes 9Bh with both flags.
    if (k.ch == 0) {
        for (size_t p = 0; p < kCodes.size(); ++p) {
            for (int mods : {0, keymod::Shift, keymod::Ctrl, keymod::Ctrl | keymod::Shift}) {
                KeyEvent e = PcKeyEvent(static_cast<PcKey>(p), mods);
                if (e.scan == k.scan && e.shift == k.shift)
                    return PcKeyEvent(static_cast<PcKey>(p), mods | keymod::Alt);
            }
        }
        // Shift+Tab also has character 0 but no row in kCodes, so the search above cannot find it.
        if (k.scan == scan::Tab) return {0xA5, 0, static_cast<uint8_t>(k.shift | alt)};
        return {k.scan, 0, static_cast<uint8_t>(k.shift | alt)};
    }
    // Chosen by character whatever the scan code, so any key that yields 13 becomes Alt+Enter.
    // These keys report Alt alone and drop other shift flags.
    switch (k.ch) {
    case 27: return {scan::Esc, 0, alt};
    case 13: return {scan::Enter, 0, alt};
    case 8: return {scan::Backspace, 0, alt};
    case 9: return {0xA5, 0, alt};
    case ' ': return {scan::Space, ' ', alt};
    default: break;
    }
    if (k.scan == 0) return k;   // no key of its own: code page 437 characters
    uint8_t s = k.scan;
    // The number row moves to a block of its own: 02h (the 1 key) gives 78h, 0Bh (the 0 key) gives
    // 81h, and the two keys after it continue with 82h and 83h. Other keys keep their scan code.
    if (s >= 0x02 && s <= 0x0B) s = static_cast<uint8_t>(0x78 + s - 0x02);   // Alt+1 .. Alt+0
    else if (s == 0x0C) s = 0x82;
    else if (s == 0x0D) s = 0x83;
    // The character becomes 0, so a reader tells Alt+letter from the letter by the scan code.
    return {s, 0, static_cast<uint8_t>((k.shift & (shiftbit::LeftShift | shiftbit::Ctrl)) | alt)};
}

// A character typed with modifiers (CSI 27;m;c~ and CSI c;m u).
KeyEvent ModifiedChar(int code, int mods) {
    // The empty event means no key; decodeCsi tests scan and character before it emits the result.
    if (code <= 0 || code > 0x7F) return {};
    uint8_t c = static_cast<uint8_t>(code);
    KeyEvent k = CharKey(c);
    // Here a Ctrl letter arrives as the letter's own code plus a modifier, not as a control byte,
    // so it is converted. Alt comes last because AltKey works on the finished key and its flags.
    if ((mods & keymod::Ctrl) && LetterScan(static_cast<char>(c))) k = CtrlLetter(static_cast<char>(c));
    if (mods & keymod::Shift) k.shift |= shiftbit::LeftShift;
    if (mods & keymod::Alt) k = AltKey(k);
    return k;
}

// The numbers of a parameter string ("1;5"; an empty number is 0). False
// for anything else: private marks, sub-parameters, numbers of more than
// five digits.
bool ParseParams(std::string_view p, std::vector<int>& out) {
    // The last number is stored after the loop, so success leaves at least one entry: an empty
    // string gives {0} and "1;" gives {1, 0}. Callers read the first or last entry without
    // checking. Five digits keep the value at 99999 or less, far from overflow. On failure the
    // list may be partly filled.
    out.clear();
    int v = 0;
    int digits = 0;
    for (char c : p) {
        if (c == ';') {
            out.push_back(v);
            v = 0;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 5) {
            v = v * 10 + (c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    out.push_back(v);
    return true;
}

// SGR mouse parameters: exactly three numbers, none left out.
bool ParseMouseParams(std::string_view p, std::vector<int>& out) {
    // ParseParams would turn a missing number into 0, which for a mouse report would be a button
    // or cell that was not sent.
    if (p.empty() || p.front() == ';' || p.back() == ';' || p.find(";;") != std::string_view::npos)
        return false;
    return ParseParams(p, out) && out.size() == 3;
}

// The three byte classes of a control sequence do not overlap. A byte from 80h up is in none of
// them, whether char is signed or not, so it ends a sequence as a foreign byte.
bool IsParamByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// Shared by CSI and SS3, which use the same final letters. The key is left untouched when the
// letter is unknown, as in the two helpers after it.
bool CursorFinal(char f, PcKey& key) {
    switch (f) {
    case 'A': key = PcKey::Up; return true;
    case 'B': key = PcKey::Down; return true;
    case 'C': key = PcKey::Right; return true;
    case 'D': key = PcKey::Left; return true;
    case 'H': key = PcKey::Home; return true;
    case 'F': key = PcKey::End; return true;
    case 'E': key = PcKey::Centre; return true;
    case 'P': key = PcKey::F1; return true;
    case 'Q': key = PcKey::F2; return true;
    case 'R': key = PcKey::F3; return true;
    case 'S': key = PcKey::F4; return true;
    default: return false;
    }
}

// The function key numbers skip 16 and 22, so the offset grows by one at each gap: 15 is F5, 17 is
// F6, 21 is F10 and 23 is F11.
bool TildeNumber(int n, PcKey& key) {
    switch (n) {
    case 1: case 7: key = PcKey::Home; return true;
    case 2: key = PcKey::Ins; return true;
    case 3: key = PcKey::Del; return true;
    case 4: case 8: key = PcKey::End; return true;
    case 5: key = PcKey::PgUp; return true;
    case 6: key = PcKey::PgDn; return true;
    case 11: case 12: case 13: case 14: case 15: key = FunctionKey(n - 10); return true;
    case 17: case 18: case 19: case 20: case 21: key = FunctionKey(n - 11); return true;
    case 23: case 24: key = FunctionKey(n - 12); return true;
    default: return false;
    }
}

// Only the direction is decided here: the caller adds Shift when the letter followed ESC [ and
// Ctrl when it followed ESC O.
bool RxvtArrow(char f, PcKey& key) {
    switch (f) {
    case 'a': key = PcKey::Up; return true;
    case 'b': key = PcKey::Down; return true;
    case 'c': key = PcKey::Right; return true;
    case 'd': key = PcKey::Left; return true;
    default: return false;
    }
}

}  // namespace

KeyEvent PcKeyEvent(PcKey key, int mods) {
    const Codes& c = kCodes[static_cast<size_t>(key)];
    // One modifier picks the code while the flags keep them all: Ctrl+Shift+F1 gives 5Eh, its Ctrl
    // code, with both flags set.
    uint8_t s = (mods & keymod::Alt) ? c.alt : (mods & keymod::Ctrl) ? c.ctrl
              : (mods & keymod::Shift) ? c.shift : c.plain;
    return {s, 0, ShiftFlags(mods)};
}

// Tries exact names first, then the numbered function keys, then the names with a modifier digit.
// The key is written only when the result is true.
bool PcKeyForKeyName(std::string_view name, KeyEvent& key) {
    struct Named {
        std::string_view name;
        PcKey key;
        int mods;
    };
    static constexpr Named kNames[] = {
        {"KEY_UP", PcKey::Up, 0}, {"KEY_DOWN", PcKey::Down, 0}, {"KEY_LEFT", PcKey::Left, 0},
        {"KEY_RIGHT", PcKey::Right, 0}, {"KEY_HOME", PcKey::Home, 0}, {"KEY_END", PcKey::End, 0},
        {"KEY_PPAGE", PcKey::PgUp, 0}, {"KEY_NPAGE", PcKey::PgDn, 0}, {"KEY_IC", PcKey::Ins, 0},
        {"KEY_DC", PcKey::Del, 0}, {"KEY_B2", PcKey::Centre, 0}, {"KEY_A1", PcKey::Home, 0},
        {"KEY_A3", PcKey::PgUp, 0}, {"KEY_C1", PcKey::End, 0}, {"KEY_C3", PcKey::PgDn, 0},
        {"KEY_SR", PcKey::Up, keymod::Shift}, {"KEY_SF", PcKey::Down, keymod::Shift},
        {"KEY_SLEFT", PcKey::Left, keymod::Shift}, {"KEY_SRIGHT", PcKey::Right, keymod::Shift},
        {"KEY_SHOME", PcKey::Home, keymod::Shift}, {"KEY_SEND", PcKey::End, keymod::Shift},
        {"KEY_SPREVIOUS", PcKey::PgUp, keymod::Shift}, {"KEY_SNEXT", PcKey::PgDn, keymod::Shift},
        {"KEY_SIC", PcKey::Ins, keymod::Shift}, {"KEY_SDC", PcKey::Del, keymod::Shift},
    };
    for (const Named& n : kNames) {
        if (n.name == name) {
            key = PcKeyEvent(n.key, n.mods);
            return true;
        }
    }
    // This key and the next two have no PcKey, so they are built directly or from their character.
    if (name == "KEY_BTAB") {
        key = {scan::Tab, 0, shiftbit::LeftShift};
        return true;
    }
    if (name == "KEY_ENTER") {
        key = KeyForChar(13);
        return true;
    }
    if (name == "KEY_BACKSPACE") {
        key = KeyForChar(8);
        return true;
    }
    if (name.starts_with("KEY_F(") && name.ends_with(")")) {
        int n = 0;
        // Cuts the six characters before the number and the closing bracket. "KEY_F()" leaves an
        // empty string, which from_chars refuses.
        std::string_view num = name.substr(6, name.size() - 7);
        auto r = std::from_chars(num.data(), num.data() + num.size(), n);
        // The number must fill the brackets completely. The limit of 63 keeps the group index
        // below at 5 or less, the last entry of kGroupMods.
        if (r.ec != std::errc() || r.ptr != num.data() + num.size() || n < 1 || n > 63) return false;
        // xterm's numbering: 13-24 Shift, 25-36 Ctrl, 37-48 Ctrl+Shift, 49-60 Alt.
        static constexpr int kGroupMods[] = {0, keymod::Shift, keymod::Ctrl,
                                             keymod::Ctrl | keymod::Shift, keymod::Alt,
                                             keymod::Alt | keymod::Shift};
        // Twelve keys to a group: 29 gives key 5 in group 2, so Ctrl+F5; 63 gives key 3 in group
        // 5, so Alt+Shift+F3.
        key = PcKeyEvent(FunctionKey((n - 1) % 12 + 1), kGroupMods[(n - 1) / 12]);
        return true;
    }
    // Extended names: base name and xterm modifier digit (kRIT5 Ctrl+Right).
    static constexpr std::pair<std::string_view, PcKey> kExtended[] = {
        {"kUP", PcKey::Up}, {"kDN", PcKey::Down}, {"kLFT", PcKey::Left}, {"kRIT", PcKey::Right},
        {"kHOM", PcKey::Home}, {"kEND", PcKey::End}, {"kPRV", PcKey::PgUp}, {"kNXT", PcKey::PgDn},
        {"kIC", PcKey::Ins}, {"kDC", PcKey::Del},
    };
    for (const auto& [base, pc] : kExtended) {
        if (name.size() == base.size() + 1 && name.starts_with(base)) {
            char d = name.back();
            // 2 to 8 cover each combination of the three modifiers; the digit 5 gives Ctrl.
            if (d < '2' || d > '8') return false;
            key = PcKeyEvent(pc, ModsFromParam(d - '0'));
            return true;
        }
    }
    return false;
}

void KeyDecoder::addSequence(std::string bytes, KeyEvent key) {
    // A lone ESC in the table would match the start of every sequence, and its remaining bytes
    // would then come out as typed characters.
    if (bytes.size() < 2 || bytes[0] != kEsc) return;
    for (auto& entry : table_) {
        if (entry.first == bytes) return;   // the first name of a sequence wins
    }
    table_.emplace_back(std::move(bytes), key);
}

void KeyDecoder::feed(std::string_view bytes) {
    // New bytes go behind those held, so a sequence split between two reads is whole again before
    // it is decoded.
    buf_.append(bytes);
    decode(false);
}

void KeyDecoder::expire() { decode(true); }

bool KeyDecoder::next(InputEvent& event) {
    if (out_.empty()) return false;
    event = out_.front();
    out_.pop_front();
    return true;
}

bool KeyDecoder::peek(InputEvent& event) const {
    if (out_.empty()) return false;
    event = out_.front();
    return true;
}

bool KeyDecoder::takeModeReport(int& mode, int& value) {
    if (modeReports_.empty()) return false;
    std::tie(mode, value) = modeReports_.front();
    modeReports_.pop_front();
    return true;
}

bool KeyDecoder::takeDeviceClass(int& deviceClass) {
    if (deviceClasses_.empty()) return false;
    deviceClass = deviceClasses_.front();
    deviceClasses_.pop_front();
    return true;
}

// Every step takes at least one byte or leaves the skipping state, and what
// stays held is one incomplete sequence of bounded length: no byte is looked
// at more than a bounded number of times, and nothing recurses.
void KeyDecoder::decode(bool final) {
    size_t pos = 0;
    while (pos < buf_.size()) {
        // The view stays valid through the step because the decoders only read the buffer; it is
        // shortened once, after the loop.
        std::string_view s = std::string_view(buf_).substr(pos);
        // Checked before anything else, as the bytes here belong to a sequence already given up.
        // skip may take nothing, but then it has cleared the flag and the same byte is decoded on
        // the next round.
        if (skipping_) {
            pos += skip(s);
            continue;
        }
        size_t used = 0;
        // Everything from this position on is kept, and the next feed starts again from its first
        // byte.
        if ((paste_ ? decodePasted(s, final, used) : decodeOne(s, final, used)) == Status::NeedMore) break;
        pos += used > 0 ? used : 1;
    }
    buf_.erase(0, pos);
    // Without this a paste whose end mark was lost would mark all later typing as pasted.
    if (final) {
        buf_.clear();
        skipping_ = false;
        paste_ = false;
    }
}

KeyDecoder::Status KeyDecoder::decodePasted(std::string_view s, bool final, size_t& used) {
    static constexpr std::string_view kPasteEnd = "\x1b[201~";
    const uint8_t c = static_cast<uint8_t>(s[0]);
    used = 1;
    if (c == kEsc) {
        if (s.starts_with(kPasteEnd)) {
            paste_ = false;
            used = kPasteEnd.size();
        } else if (kPasteEnd.starts_with(s)) {
            // What came so far may still grow into the end mark, so it is held. At the timeout the
            // fragment is dropped whole and not typed into the paste.
            if (!final) return Status::NeedMore;
            used = s.size();
        }
        return Status::Done;   // any other ESC in a paste is dropped
    }
    const bool afterCr = pasteCr_;
    // Remembered in a member so that a CR and LF split between two reads still make one Enter. CR
    // LF gives one, LF LF gives two.
    pasteCr_ = c == '\r';
    if (c == '\r' || (c == '\n' && !afterCr)) emitKey(KeyForChar(13));
    else if (c == '\t') emitKey(KeyForChar(9));
    else if (c >= 0x20 && c != 0x7F) return decodeChar(s, final, used, false);
    return Status::Done;
}

// The rest of an overlong sequence: parameter and intermediate bytes up to
// and with the final byte. Any other byte ends it and is decoded afresh.
size_t KeyDecoder::skip(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (IsParamByte(s[i]) || IsIntermediate(s[i]))) ++i;
    // If the bytes run out first, the flag stays set and the next feed goes on skipping.
    if (i < s.size()) {
        skipping_ = false;
        if (IsFinalByte(s[i])) ++i;
    }
    return i;
}

void KeyDecoder::emitKey(KeyEvent k) {
    InputEvent e;
    e.key = k;
    // The mark is taken from the state at this moment, so all the decoders can share this method
    // without knowing about pastes.
    e.key.pasted = paste_;
    out_.push_back(e);
}

void KeyDecoder::emitMouse(int code, int x, int y, bool release) {
    if (code & (64 | 128)) return;   // wheel and extra buttons
    // The terminal counts left, middle, right, none as 0 to 3; the event wants bits 1, 4, 2 and 0.
    static constexpr uint16_t kButtons[4] = {1, 4, 2, 0};
    uint16_t button = kButtons[code & 3];
    InputEvent e;
    e.row = y;
    e.col = x;
    // 35 is the motion bit and the two button bits, so the test finds button 3 without motion.
    // Code 35 itself is a move with no button held. A release of an unknown button reports 7, all
    // three bits.
    if (release || (code & 35) == 3) {   // X10 reports a release as button 3, not which one
        e.kind = InputEvent::Kind::MouseRelease;
        e.button = release && button ? button : 7;
    } else if (code & 32) {
        e.kind = InputEvent::Kind::MouseMove;
        e.button = button;
    } else {
        if (!button) return;
        e.kind = InputEvent::Kind::MousePress;
        e.button = button;
    }
    out_.push_back(e);
}

KeyDecoder::Status KeyDecoder::decodeOne(std::string_view s, bool final, size_t& used) {
    if (s[0] == kEsc) return decodeEscape(s, final, used);
    return decodeChar(s, final, used, false);
}

// Sequences from the terminal's description: the longest that matches.
KeyDecoder::Status KeyDecoder::decodeTable(std::string_view s, bool final, size_t& used, bool& matched) {
    size_t best = 0;
    KeyEvent bestKey{};
    bool prefix = false;
    for (const auto& [seq, key] : table_) {
        if (s.starts_with(seq)) {
            if (seq.size() > best) {
                best = seq.size();
                bestKey = key;
            }
        } else if (seq.size() > s.size() && std::string_view(seq).starts_with(s)) {
            prefix = true;
        }
    }
    // A complete match is taken at once, even when a longer sequence could still follow.
    matched = best > 0;
    if (matched) {
        emitKey(bestKey);
        used = best;
        return Status::Done;
    }
    // Done without a match tells the caller to try the built-in forms.
    return prefix && !final ? Status::NeedMore : Status::Done;
}

KeyDecoder::Status KeyDecoder::decodeEscape(std::string_view s, bool final, size_t& used) {
    // One ESC may be the Esc key or the start of a sequence; only the timeout decides.
    if (s.size() == 1) {
        if (!final) return Status::NeedMore;
        emitKey(KeyForChar(27));
        used = 1;
        return Status::Done;
    }
    bool matched = false;
    // The description comes before the built-in forms, so a terminal's own meaning for a sequence
    // overrides the usual one.
    if (decodeTable(s, final, used, matched) == Status::NeedMore) return Status::NeedMore;
    if (matched) return Status::Done;
    if (s[1] == '[') return decodeCsi(s, final, used);
    if (s[1] == 'O') return decodeSs3(s, final, used);
    if (s[1] != kEsc) {
        size_t inner = 0;
        if (decodeChar(s.substr(1), final, inner, true) == Status::NeedMore) return Status::NeedMore;
        // inner counts the bytes of the character alone; the ESC before it is added.
        used = inner + 1;
        return Status::Done;
    }
    // ESC ESC: Alt with the key of a sequence that the second ESC starts;
    // otherwise Alt+Esc, and what follows is decoded afresh.
    if (s.size() == 2) {
        if (!final) return Status::NeedMore;
        emitKey(AltKey(KeyForChar(27)));
        used = 2;
        return Status::Done;
    }
    const std::string_view rest = s.substr(1);
    // Marks where the inner sequence's events will begin, so that Alt is not added to keys already
    // waiting in the queue.
    const size_t before = out_.size();
    size_t inner = 0;
    Status st = decodeTable(rest, final, inner, matched);
    if (st == Status::Done && !matched) {
        if (rest[1] == '[') st = decodeCsi(rest, final, inner);
        else if (rest[1] == 'O') st = decodeSs3(rest, final, inner);
        else inner = 0;
    }
    if (st == Status::NeedMore) return Status::NeedMore;
    // The second ESC began no sequence. Two bytes are used and the third is left for the next
    // step.
    if (inner == 0) {
        emitKey(AltKey(KeyForChar(27)));
        used = 2;
        return Status::Done;
    }
    // ESC ESC [ A emits Up first, and it is changed here from 48h to 98h. Mouse events pass
    // unchanged, and a sequence that gave no key adds nothing.
    for (size_t i = before; i < out_.size(); ++i)
        if (out_[i].kind == InputEvent::Kind::Key) out_[i].key = AltKey(out_[i].key);
    used = inner + 1;
    return Status::Done;
}

KeyDecoder::Status KeyDecoder::decodeCsi(std::string_view s, bool final, size_t& used) {
    const size_t n = s.size();
    if (n == 2) {
        if (!final) return Status::NeedMore;
        emitKey(AltKey(KeyForChar('[')));
        used = 2;
        return Status::Done;
    }
    // The three bytes after M are raw values outside the CSI grammar, so they must be taken before
    // the general scan, which would stop at the M.
    if (s[2] == 'M') {   // X10 mouse: ESC [ M b x y, each plus 32
        if (n < 6) {
            if (!final) return Status::NeedMore;
            used = n;
            return Status::Done;
        }
        used = 6;
        auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]) - 32; };
        // Cells count from 1: a space and two exclamation marks mean the left button pressed in
        // row 1, column 1. A byte below its minimum makes the report void, but its six bytes are
        // still used.
        if (byte(3) >= 0 && byte(4) >= 1 && byte(5) >= 1) emitMouse(byte(3), byte(4), byte(5), false);
        return Status::Done;
    }
    // The second bracket is itself a final byte, so the general scan would end there and leave the
    // letter as typed text.
    if (s[2] == '[') {   // Linux console F1-F5: ESC [ [ A .. E
        if (n == 3) {
            if (!final) return Status::NeedMore;
            emitKey(AltKey(KeyForChar('[')));
            used = 2;
            return Status::Done;
        }
        used = 4;
        if (s[3] >= 'A' && s[3] <= 'E') emitKey(PcKeyEvent(FunctionKey(s[3] - 'A' + 1), 0));
        return Status::Done;
    }
    // Parameter and intermediate bytes up to the final byte; rxvt ends
    // "ESC [ n $" (Shift) with an intermediate.
    size_t i = 2;
    bool digitsOnly = true;
    while (i < n && (IsParamByte(s[i]) || IsIntermediate(s[i]))) {
        // A dollar sign ends the sequence only after plain digits, as in ESC [ 3 $. In a mode
        // report the question mark has cleared digitsOnly, so the scan runs on to the y.
        if (s[i] == '$' && i > 2 && digitsOnly) break;
        digitsOnly = digitsOnly && s[i] >= '0' && s[i] <= '9';
        if (++i >= kMaxSequence) {
            used = i;   // a runaway sequence is dropped to its end
            skipping_ = true;
            return Status::Done;
        }
    }
    if (i == n) {
        if (!final) return Status::NeedMore;
        used = n;   // a sequence cut by the timeout is dropped
        return Status::Done;
    }
    const char f = s[i];
    if (f != '$' && !IsFinalByte(f)) {
        used = i;   // cut by another key: dropped, and that key decoded afresh
        return Status::Done;
    }
    used = i + 1;
    size_t paramsEnd = 2;
    while (paramsEnd < i && IsParamByte(s[paramsEnd])) ++paramsEnd;
    // Parameters must all come before intermediates; a parameter byte after an intermediate is an
    // error.
    for (size_t k = paramsEnd; k < i; ++k)
        if (!IsIntermediate(s[k])) return Status::Done;   // malformed: dropped whole
    std::string_view params = s.substr(2, paramsEnd - 2);
    std::vector<int> p;
    if (!params.empty() && params[0] == '<') {   // SGR mouse: ESC [ < b ; x ; y M|m
        if (paramsEnd == i && (f == 'M' || f == 'm') && ParseMouseParams(params.substr(1), p))
            emitMouse(p[0], p[1], p[2], f == 'm');
        return Status::Done;
    }
    if (f == 'y' && paramsEnd + 1 == i && s[paramsEnd] == '$' && !params.empty() && params[0] == '?') {
        // Kept apart from the keys, so an answer that arrives amid typing does not appear as
        // input.
        if (ParseParams(params.substr(1), p) && p.size() == 2) modeReports_.emplace_back(p[0], p[1]);
        return Status::Done;
    }
    if (f == 'c' && paramsEnd == i && !params.empty() && params[0] == '?') {
        if (ParseParams(params.substr(1), p) && !p.empty()) deviceClasses_.push_back(p[0]);
        return Status::Done;
    }
    // From here on the list has at least one number, so p[0] may be read freely.
    if (paramsEnd != i || !ParseParams(params, p))
        return Status::Done;   // intermediates, private marks, absurd numbers: no key of ours
    PcKey key = PcKey::Up;
    if (f == '~' && p.size() == 1 && p[0] == 200) {   // a bracketed paste begins
        paste_ = true;
        // A CR that ended an earlier paste must not swallow an LF that opens this one.
        pasteCr_ = false;
    } else if (CursorFinal(f, key)) {
        // ESC [ 1 ; 5 C is Ctrl+Right, 74h. The first number is not looked at.
        emitKey(PcKeyEvent(key, p.size() >= 2 ? ModsFromParam(p[1]) : 0));
    } else if (f == 'Z') {
        emitKey({scan::Tab, 0, shiftbit::LeftShift});
    } else if (f == '~' && p.size() >= 3 && p[0] == 27) {
        // The modifier comes before the character here and after it in the u form: 27;5;97~ and
        // 97;5u make the same call.
        KeyEvent k = ModifiedChar(p[2], ModsFromParam(p[1]));
        if (k.scan || k.ch) emitKey(k);
    } else if (f == 'u') {
        KeyEvent k = ModifiedChar(p[0], p.size() >= 2 ? ModsFromParam(p[1]) : 0);
        if (k.scan || k.ch) emitKey(k);
    } else if (f == '~' || f == '$' || f == '^' || f == '@') {
        // rxvt puts the modifier in the final byte, so ESC [ 3 ^ is Ctrl+Del; with a tilde it is
        // the second number.
        int mods = f == '$' ? keymod::Shift : f == '^' ? keymod::Ctrl
                 : f == '@' ? (keymod::Ctrl | keymod::Shift)
                 : (p.size() >= 2 ? ModsFromParam(p[1]) : 0);
        if (TildeNumber(p[0], key)) emitKey(PcKeyEvent(key, mods));
    } else if (params.empty() && RxvtArrow(f, key)) {
        emitKey(PcKeyEvent(key, keymod::Shift));
    }
    return Status::Done;
}

KeyDecoder::Status KeyDecoder::decodeSs3(std::string_view s, bool final, size_t& used) {
    const size_t n = s.size();
    if (n == 2) {
        if (!final) return Status::NeedMore;
        emitKey(AltKey(KeyForChar('O')));
        used = 2;
        return Status::Done;
    }
    size_t i = 2;
    // Some terminals put modifiers between the O and the letter, so digits and semicolons are
    // gathered first, under the same length limit as CSI.
    while (i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
        if (++i >= kMaxSequence) {
            used = i;
            skipping_ = true;
            return Status::Done;
        }
    }
    if (i == n) {
        if (!final) return Status::NeedMore;
        used = n;
        return Status::Done;
    }
    const char f = s[i];
    if (!IsFinalByte(f)) {
        if (i > 2) {   // parameters cut by another key: dropped
            used = i;
            return Status::Done;
        }
        emitKey(AltKey(KeyForChar('O')));   // ESC O then something else: Alt+O
        used = 2;
        return Status::Done;
    }
    used = i + 1;
    std::vector<int> p;
    if (!ParseParams(s.substr(2, i - 2), p)) return Status::Done;
    // The last number is the modifier, so ESC O 5 C and ESC O 1 ; 5 C are both Ctrl+Right. With no
    // number the list holds a single 0, which means none.
    int mods = ModsFromParam(p.back());
    PcKey key = PcKey::Up;
    if (CursorFinal(f, key)) {
        emitKey(PcKeyEvent(key, mods));
    } else if (f == 'M') {
        emitKey(KeyForChar(13));   // keypad Enter
    } else if (f >= 'j' && f <= 'y') {
        // The keypad letters j to y stand for the sixteen characters of the string in order: p is
        // at index 6, the digit 0. The range test keeps the index inside it.
        emitKey(KeyForChar(static_cast<uint8_t>("*+,-./0123456789"[f - 'j'])));
    } else if (RxvtArrow(f, key)) {
        emitKey(PcKeyEvent(key, keymod::Ctrl));
    }
    return Status::Done;
}

KeyDecoder::Status KeyDecoder::decodeChar(std::string_view s, bool final, size_t& used, bool alt) {
    const uint8_t c = static_cast<uint8_t>(s[0]);
    // Alt acts on these bytes only; a character from 80h up is emitted as it is, even after an
    // ESC.
    if (c < 0x80) {
        KeyEvent k = CharKey(c);
        emitKey(alt ? AltKey(k) : k);
        used = 1;
        return Status::Done;
    }
    char32_t cp = c;
    // Set before the checks so that a bad sequence costs only its first byte, and a normal
    // character right after it is still decoded.
    used = 1;
    if (utf8_) {
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // C0h and C1h could only begin overlong forms, and bytes above F4h would pass the last
        // Unicode character.
        if (c < 0xC2 || c > 0xF4) return Status::Done;   // not a lead byte: dropped
        if (s.size() < len) {
            // Only wait while what came is a valid start.
            bool valid = true;
            for (size_t i = 1; i < s.size(); ++i)
                valid = valid && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80;
            // A valid start waits, or is dropped whole at the timeout. After a wrong byte only the
            // lead is dropped, at once.
            if (valid && !final) return Status::NeedMore;
            if (valid) used = s.size();
            return Status::Done;
        }
        // Removes the length bits of the lead byte. E2 96 88 starts from 2 and grows to 96h, then
        // 2588h.
        cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t i = 1; i < len; ++i) {
            uint8_t b = static_cast<uint8_t>(s[i]);
            if ((b & 0xC0) != 0x80) return Status::Done;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Two-byte overlong forms need no test, as the lead byte check has refused them.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Status::Done;
        used = len;
    }
    int b = UnicodeToCp437(cp);
    // A character that code page 437 lacks is used up without an event.
    if (b >= 0) emitKey(KeyForChar(static_cast<uint8_t>(b)));
    return Status::Done;
}

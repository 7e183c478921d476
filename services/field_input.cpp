// One-line field input: an edit buffer of fieldLength characters, insert and
// overtype modes, the keypad normalisation, word moves and tabs.
#include "services/field_input.h"

#include <algorithm>

#include "codes/key_codes.h"
#include "platform/platform.h"
#include "services/console.h"
#include "services/keyboard_mouse.h"
#include "services/library_state.h"
#include "services/sound_timer.h"

namespace {

constexpr int kMaxFieldLength = 1022;
// Indexed by scan code minus Home; NextKey tells a keypad digit from a movement key by it.
constexpr char kKeypadLegend[] = "789-456+1230.";   // scan codes Home .. Del


// The field while it is edited. Positions are 1-based; buf[p - 1] is position p.
struct Field {
    // Holds exactly length characters between operations: whatever deletes pads with fill, and
    // whatever inserts cuts back to length.
    std::string buf;
    int length = 0;     // L
    // L + 1 is the place behind the last character, where At and Put must not be used.
    int pos = 1;        // p, 1 .. L + 1
    bool insert = false;
    char fill = ' ';
};

struct Key {
    uint8_t scan = 0;
    uint8_t ch = 0;
    uint8_t flags = 0;
};

bool IsBlank(const Field& f, char c) { return c == ' ' || c == f.fill || c == '\0'; }

char At(const Field& f, int p) { return f.buf[static_cast<size_t>(p - 1)]; }
void Put(Field& f, int p, char c) { f.buf[static_cast<size_t>(p - 1)] = c; }

// E: the last position that is not blank, 0 when all are.
int TextEnd(const Field& f) {
    for (int p = f.length; p >= 1; --p)
        if (!IsBlank(f, At(f, p))) return p;
    return 0;
}

// Clamps the length to 0 .. 1022 and sets the last error to -1 when it had to.
int FieldLength(int16_t requested) {
    if (requested > kMaxFieldLength || requested < 0) {
        SetLastError(-1);
        return requested < 0 ? 0 : kMaxFieldLength;
    }
    return requested;
}

// A request other than 0 is clamped: 15 in a field of 10 gives 11. A field with nothing but blanks
// and fill starts at 1.
int InitialPosition(const Field& f, int16_t requested) {
    int p = requested;
    if (requested == 0) {
        p = 1;
        for (int q = 1; q <= f.length; ++q) {
            char c = At(f, q);
            // Unlike IsBlank, this lets a NUL count as a character.
            if (c != ' ' && c != f.fill) {
                p = q;
                break;
            }
        }
    }
    return std::clamp(p, 1, f.length + 1);
}

// Writes all L characters at the field's place, attribute as given.
void Redraw(const UiBlock& ui, const Field& f) {
    const LibraryState& lib = Library();
    std::span<uint8_t> video = Host().videoBuffer();
    const int cols = lib.screenCols;
    const uint8_t attr = static_cast<uint8_t>(ui.textAttr & 0xFF);
    long cell = static_cast<long>(ui.winTop - 1) * cols + (ui.winLeft - 1);
    for (int i = 0; i < f.length; ++i, ++cell) {
        // Cells before the buffer are skipped but counted, and the first one past its end stops
        // the loop.
        if (cell < 0) continue;
        size_t at = static_cast<size_t>(cell) * 2;
        if (at + 1 >= video.size()) break;
        video[at] = static_cast<uint8_t>(f.buf[static_cast<size_t>(i)]);
        video[at + 1] = attr;
    }
}

void PlaceCursor(const UiBlock& ui, const Field& f) {
    if (f.insert)
        ShowTextCursor(ui.winTop, ui.winLeft + f.pos - 1, ui.insertCursorStart, ui.insertCursorEnd);
    else
        ShowTextCursor(ui.winTop, ui.winLeft + f.pos - 1, ui.cursorStart, ui.cursorEnd);
}

// Waits (idly) for a key, takes it with the shift flags it came with, and
// applies the keypad legend and the Ctrl+arrow rules.
Key NextKey() {
    Key k;
    while (!PeekBiosKey(k.scan, k.ch)) IdleWait();
    // Read while the key still waits in the buffer, as close as possible to the state it was typed
    // in.
    k.flags = KeyboardFlags();
    ReadBiosKey(k.scan, k.ch);
    if (k.scan >= scan::Home && k.scan <= scan::Del) {
        // The Home key's code with '7' is a typed digit and keeps its character. With any other
        // character it is a movement, and ch 0 makes HandleKey send it to ScanCodeKey.
        if (k.ch != static_cast<uint8_t>(kKeypadLegend[k.scan - scan::Home])) k.ch = 0;
    } else if (k.scan == scan::CtrlLeft || k.scan == scan::CtrlRight) {
        k.ch = 0;
    } else if (k.scan == scan::CtrlEnd && k.ch == keychar::Enhanced) {
        k.ch = 0;
    }
    return k;
}

// Needs pos within 1 .. L: at L + 1 nothing would be erased and the buffer would grow by one. Both
// callers see to that.
void DeleteAt(Field& f) {
    f.buf.erase(static_cast<size_t>(f.pos - 1), 1);
    f.buf.push_back(f.fill);
}

// Returns false when there is no text to go behind.
bool End(Field& f) {
    int e = TextEnd(f);
    if (e == 0) return false;
    f.pos = e + 1;
    // Makes the cell under the cursor a blank instead of the fill character: "ab___" becomes "ab
    // __" with the cursor at 3. Text that fills the field leaves the cursor at L + 1 and writes
    // nothing.
    if (e < f.length) Put(f, e + 1, ' ');
    return true;
}

// Goes to the place after the next blank: in "ab cd", from 1 to 4. It doesn't move when it starts
// on a blank, and never passes the last position.
void WordRight(Field& f) {
    if (f.pos >= f.length || IsBlank(f, At(f, f.pos))) return;
    while (f.pos < f.length) {
        ++f.pos;
        if (f.pos == f.length) return;
        if (IsBlank(f, At(f, f.pos))) {
            ++f.pos;
            return;
        }
    }
}

// Goes to the place before the previous blank, which is the end of the word before: in "ab cd",
// from 5 to 2. From behind the field it only steps back onto the last position.
void WordLeft(Field& f) {
    if (f.pos <= 1) return;
    if (f.pos > f.length) {
        f.pos = f.length;
        return;
    }
    while (f.pos > 1) {
        --f.pos;
        if (f.pos == 1) return;
        if (IsBlank(f, At(f, f.pos))) {
            --f.pos;
            return;
        }
    }
}

// Returns true when the field changed and needs a redraw.
bool Tab(Field& f, int tabWidth) {
    if (f.pos > f.length) {
        RejectTone();
        return false;
    }
    if (f.pos > TextEnd(f)) return false;
    // A tab width of 0 or less counts as 1, or the modulo below would divide by zero.
    const int width = std::max(tabWidth, 1);
    // The distance to the next tab stop: width 8 at position 3 gives 8 - 2 = 6, so overtype aims
    // at 9.
    const int d = width - (f.pos - 1) % width;
    int target = f.pos + d;
    if (f.insert) {
        const int blanks = std::min(d - 1, f.length - f.pos + 1);
        f.buf.insert(static_cast<size_t>(f.pos - 1), static_cast<size_t>(blanks), ' ');
        // Cuts off the characters that the blanks pushed past the end of the field.
        f.buf.resize(static_cast<size_t>(f.length));
        target = f.pos + d - 1;
    }
    // TextEnd is asked again because inserted blanks move the text. The cursor goes no further
    // than just behind it.
    if (target > TextEnd(f))
        End(f);
    else
        f.pos = target;
    return true;
}

// Insert mode loses the field's last character, overtype replaces the one at the cursor. Typing at
// L leaves the cursor at L + 1, where the next character is rejected.
bool TypeChar(Field& f, uint8_t ch) {
    if (f.pos > f.length) {
        RejectTone();
        return false;
    }
    if (f.insert) {
        f.buf.insert(f.buf.begin() + (f.pos - 1), static_cast<char>(ch));
        f.buf.resize(static_cast<size_t>(f.length));
    } else {
        Put(f, f.pos, static_cast<char>(ch));
    }
    ++f.pos;
    return true;
}

// Go keeps the contents and only moves the cursor, if that; Redraw means the field must be written
// out again; Ends leaves the input loop.
enum class Outcome { Go, Redraw, Ends };

Outcome ScanCodeKey(const UiBlock& ui, Field& f, uint8_t scan) {
    switch (scan) {
    case scan::Ins: f.insert = !f.insert; return Outcome::Go;
    case scan::Del:
        if (f.pos > f.length) {
            RejectTone();
            return Outcome::Go;
        }
        DeleteAt(f);
        return Outcome::Redraw;
    default: break;
    }
    // Ins and Del are dealt with above, so they edit the field whatever this setting says.
    if (ExtendedKeysEnd(ui) != 0) return Outcome::Ends;
    switch (scan) {
    case scan::Home: f.pos = 1; return Outcome::Go;
    case scan::Left: f.pos = std::max(f.pos - 1, 1); return Outcome::Go;
    case scan::Right:
        if (f.pos >= f.length) {
            RejectTone();
            return Outcome::Go;
        }
        // Stepping onto a fill character turns it into a blank, as End does.
        if (At(f, f.pos + 1) == f.fill) {
            Put(f, f.pos + 1, ' ');
            ++f.pos;
            return Outcome::Redraw;
        }
        ++f.pos;
        return Outcome::Go;
    case scan::End: return End(f) ? Outcome::Redraw : Outcome::Go;
    case scan::CtrlLeft: WordLeft(f); return Outcome::Go;
    case scan::CtrlRight: WordRight(f); return Outcome::Go;
    case scan::CtrlEnd:
        for (int p = f.pos; p <= f.length; ++p) Put(f, p, f.fill);
        return Outcome::Redraw;
    // Other keys without a character, such as the function keys, end the input.
    default: return Outcome::Ends;
    }
}

Outcome CharacterKey(const UiBlock& ui, Field& f, uint8_t ch) {
    switch (ch) {
    case keychar::Backspace:
        if (f.pos == 1) return Outcome::Go;
        // Stepping back first brings a cursor at L + 1 onto the last character, where DeleteAt may
        // work.
        --f.pos;
        DeleteAt(f);
        return Outcome::Redraw;
    case keychar::Tab: return Tab(f, ui.tabWidth) ? Outcome::Redraw : Outcome::Go;
    case keychar::Enter:
    case keychar::Esc: return Outcome::Ends;
    default: break;
    }
    // Backspace, Tab, Enter and Esc have returned above, so this setting doesn't touch them.
    if (ch < 0x20 && ControlCharsTyped(ui) == 0) return Outcome::Go;
    return TypeChar(f, ch) ? Outcome::Redraw : Outcome::Go;
}

Outcome HandleKey(const UiBlock& ui, Field& f, const Key& k) {
    // A Ctrl key that neither ends the input nor is rejected here goes on to the usual handlers;
    // that is how Ctrl+Left reaches WordLeft.
    if (k.flags & shiftbit::Ctrl) {
        if (CtrlKeysEnd(ui) != 0) return Outcome::Ends;
        if (k.scan == LetterScan('C') || k.scan == 0) {
            RejectTone();
            return Outcome::Go;
        }
    }
    return k.ch == 0 ? ScanCodeKey(ui, f, k.scan) : CharacterKey(ui, f, k.ch);
}

// Adds up 1, 4 and 8, so Ctrl with Alt gives 12.
int16_t ShiftState(uint8_t flags) {
    int16_t s = 0;
    if (flags & shiftbit::Shift) s |= 1;
    if (flags & shiftbit::Ctrl) s |= 4;
    if (flags & shiftbit::Alt) s |= 8;
    return s;
}

// Redraw takes its row width from the library state, so this must run before the first key is
// handled.
void RefreshDisplayCache(const UiBlock& ui) { Library().screenCols = ui.screenCols; }

}  // namespace

// Edits a copy of text until a key ends the input, then reports that key and the cursor in ui. The
// field is written to the video buffer only after a key that changes it.
std::string FieldInput(UiBlock& ui, const std::string& text) {
    SetLastError(0);
    RefreshDisplayCache(ui);

    Field f;
    f.insert = (KeyboardFlags() & shiftbit::Insert) != 0;
    f.fill = static_cast<char>(ui.fillChar & 0xFF);
    f.length = FieldLength(ui.fieldLength);
    f.buf = text.substr(0, static_cast<size_t>(f.length));
    // Pads short text with the fill character, so that each position from 1 to L exists.
    f.buf.resize(static_cast<size_t>(f.length), f.fill);
    f.pos = InitialPosition(f, FieldCursor(ui));

    Key k;
    for (;;) {
        PlaceCursor(ui, f);
        k = NextKey();
        HideTextCursor();
        Outcome o = HandleKey(ui, f, k);
        if (o == Outcome::Ends) break;
        if (o == Outcome::Redraw) Redraw(ui, f);
    }

    ui.keyScan = k.scan;
    ui.keyChar = k.ch;
    ui.shiftState = ShiftState(k.flags);
    // At least 1, so handing it back in the next call puts the cursor at the same place and
    // doesn't start the search that 0 asks for.
    FieldCursor(ui) = static_cast<int16_t>(f.pos);
    // Only the blanks, fill characters and NULs at the end are cut; those inside the text stay.
    return f.buf.substr(0, static_cast<size_t>(TextEnd(f)));
}

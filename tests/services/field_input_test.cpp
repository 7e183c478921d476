/*
 * Drives FieldInput with queued keys and checks the text it returns, the cursor, the key that
 * ended it, the reject tones and the screen. Everything passes through a UiBlock: the caller sets
 * length, window position, cursor and switches, and FieldInput leaves the final cursor and the
 * ending key there. The Fixture supplies a prepared block on a test machine, and its run method
 * queues the keys before the call. Most of the editing rules stand in one table of cases; the
 * separate tests cover switches, length limits, drawing and sound.
 */
#include "services/field_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/sound_timer.h"

namespace {

// The block as the display set-up leaves it, as far as the field input reads it.
void PrepareBlock(UiBlock& ui) {
    SystemSetup(ui);
    // In overtype mode Tab goes from position 3 to 9, the start of the next group of eight, or
    // only to just behind the text if that comes first: with "abcde" it stops at 6. In insert mode
    // it puts in blanks and stops at 8.
    ui.tabWidth = 8;
    ui.cursorStart = 6, ui.cursorEnd = 7;
    ui.insertCursorStart = 4, ui.insertCursorEnd = 7;
}

using Keys = std::vector<KeyEvent>;

Keys Chars(const std::string& s) {
    Keys k;
    // The unsigned loop variable keeps bytes above 127 from turning negative on their way to
    // KeyForChar.
    for (unsigned char c : s) k.push_back(KeyForChar(c));
    return k;
}
// Lets a test write its key sequence as a sum; a is taken by value, so the shared constants such
// as kEnter are never changed.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Keys X(uint8_t scanCode, uint8_t shift = 0) { return {ExtKey(scanCode, shift)}; }
// Sets all three bytes directly, for keys where the pair of scan code and character matters: scan
// code 47h is a typed 7 with character '7', but Home with 0 or E0h.
Keys Raw(uint8_t scanCode, uint8_t ch, uint8_t shift = 0) { return {KeyEvent{scanCode, ch, shift}}; }
const Keys kEnter = Chars("\r");
const Keys kIns = X(scan::Ins);
const Keys kTab = Chars("\t");

struct Fixture : TestMachine<> {
    UiBlock ui;

    Fixture() {
        PrepareBlock(ui);
        // The reject tone is counted only with sound on, so without this call rejects() would stay
        // 0 and the refusal cases would fail.
        SoundOn();
        // Position 1 of the field lies at row 10, column 20, so position p is at column 19 + p.
        ui.winTop = 10;
        ui.winLeft = 20;
        ui.textAttr = 0x30;
        ui.fillChar = ' ';
        ExtendedKeysEnd(ui) = CtrlKeysEnd(ui) = ControlCharsTyped(ui) = 0;
        // Positions count from 1. A test that wants another start must set it after construction
        // and before run, since FieldInput overwrites it with the final position.
        FieldCursor(ui) = 1;
    }
    // All keys are queued before FieldInput starts, so the list must hold one that ends the input,
    // usually kEnter as the last. The length is set here, replacing any value a test put into the
    // block.
    std::string run(const std::string& text, int16_t length, const Keys& keys) {
        ui.fieldLength = length;
        for (const KeyEvent& k : keys) host.key(k);
        return FieldInput(ui, text);
    }
    int rejects() const { return host.count(SoundKind::RejectTone); }
};

// cursor is the position before the call and pos the one after it. A cursor of 0 asks for the
// first character that is not blank; others are limited to 1 up to length + 1, so 99 in a field of
// 10 becomes 11. The defaults suit a case that ends with Enter and refuses nothing.
struct Case {
    const char* name;
    std::string text;
    int16_t length;
    int16_t cursor;
    Keys keys;
    std::string result;
    int16_t pos;
    int16_t keyChar = 13;
    int rejects = 0;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FieldInputCases : public ::testing::TestWithParam<Case> {};

TEST_P(FieldInputCases, TextCursorAndEndingKey) {
    const Case& c = GetParam();
    // A new machine and block for each case, so insert mode, switches and tone counts do not carry
    // over.
    Fixture f;
    FieldCursor(f.ui) = c.cursor;
    EXPECT_EQ(f.run(c.text, c.length, c.keys), c.result);
    EXPECT_EQ(FieldCursor(f.ui), c.pos);
    EXPECT_EQ(f.ui.keyChar, c.keyChar);
    EXPECT_EQ(f.rejects(), c.rejects);
}

const std::string k40 = std::string(40, ' ');

// The cursor may stand one position behind the last, where typing is refused. In
// OvertypeLastPosition x fills position 40 and moves the cursor to 41, so y is dropped with one
// tone. Results come back without trailing blanks, while leading ones stay. A negative length acts
// as an empty field: x is refused and the cursor stays at 1. Ins toggles, so pressing it twice
// overtypes again.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldInputCases,
    ::testing::Values(
        Case{"EnterAtOnce", "abc" + std::string(37, ' '), 40, 1, kEnter, "abc", 1},
        Case{"AllBlankEndStays", k40, 40, 1, X(scan::End) + kEnter, "", 1},
        Case{"OvertypeLastPosition", "", 40, 40, Chars("xy") + kEnter, std::string(39, ' ') + "x", 41, 13, 1},
        Case{"InsertShiftsRight", "ABCDEFGH", 10, 3, kIns + Chars("Z") + kEnter, "ABZCDEFGH", 4},
        Case{"InsertFullLosesLast", "ABCDEFGHIJ", 10, 3, kIns + Chars("Z") + kEnter, "ABZCDEFGHI", 4},
        Case{"InsertTwiceIsOvertype", "ABC", 10, 2, kIns + kIns + Chars("Z") + kEnter, "AZC", 3},
        Case{"OvertypeTabToStop", "abcdefghij", 40, 3, kTab + kEnter, "abcdefghij", 9},
        Case{"OvertypeTabBehindText", "abcde", 40, 3, kTab + kEnter, "abcde", 6},
        Case{"OvertypeTabTextEndBelow2", "a", 40, 3, kTab + kEnter, "a", 3},
        Case{"TabBehindLastRejected", "abc", 3, 4, kTab + kEnter, "abc", 4, 13, 1},
        Case{"InsertTab", "ABCDEFGHIJ", 10, 3, kIns + kTab + kEnter, "AB     CDE", 8},
        Case{"InsertTabOnStopChangesNothing", "ABCDEFGHIJ", 10, 8, kIns + kTab + kEnter, "ABCDEFGHIJ", 8},
        Case{"InsertTabBlanksStopAtL", "ABCDE", 5, 3, kIns + kTab + kEnter, "AB", 3},
        Case{"KeypadSevenNumLock", "abc", 10, 1, Raw(0x47, '7') + kEnter, "7bc", 2},
        Case{"KeypadSevenIsHome", "abc", 10, 3, Raw(0x47, 0) + Chars("X") + kEnter, "Xbc", 2},
        Case{"GreyHomeIsHome", "abc", 10, 3, Raw(0x47, 0xE0) + Chars("X") + kEnter, "Xbc", 2},
        Case{"KeypadMinusTyped", "", 10, 1, Raw(0x4A, '-') + kEnter, "-", 2},
        Case{"CtrlCAndBreakRefused", "ab", 10, 3, Keys{CtrlLetter('c'), KeyEvent{0, 0, shiftbit::Ctrl}} + kEnter, "ab", 3, 13, 2},
        Case{"LeftAtOneSilent", "ab", 10, 1, X(scan::Left) + kEnter, "ab", 1},
        Case{"RightAtLRejected", "abc", 3, 3, X(scan::Right) + kEnter, "abc", 3, 13, 1},
        Case{"RightMoves", "abc", 10, 1, X(scan::Right) + X(scan::Right) + kEnter, "abc", 3},
        Case{"Del", "abc", 10, 2, X(scan::Del) + kEnter, "ac", 2},
        Case{"DelOnLastPosition", "abc", 3, 3, X(scan::Del) + kEnter, "ab", 3},
        Case{"DelBehindLastRejected", "abc", 3, 4, X(scan::Del) + kEnter, "abc", 4, 13, 1},
        Case{"Backspace", "abc", 10, 3, Chars("\b") + kEnter, "ac", 2},
        Case{"BackspaceAtOne", "abc", 10, 1, Chars("\b") + kEnter, "abc", 1},
        Case{"EndBehindText", "abc", 10, 1, X(scan::End) + Chars("d") + kEnter, "abcd", 5},
        Case{"EndOnFullField", "abc", 3, 1, X(scan::End) + kEnter, "abc", 4},
        Case{"HomeThenType", "abc", 10, 4, X(scan::Home) + Chars("z") + kEnter, "zbc", 2},
        Case{"CtrlEndClears", "abcdef", 10, 3, X(scan::CtrlEnd, shiftbit::Ctrl) + kEnter, "ab", 3},
        Case{"GreyCtrlEndClears", "abcdef", 10, 3, Raw(scan::CtrlEnd, 0xE0, shiftbit::Ctrl) + kEnter, "ab", 3},
        Case{"CtrlEndClearsAFullField", "abcdefghij", 10, 3, X(scan::CtrlEnd, shiftbit::Ctrl) + kEnter, "ab", 3},
        Case{"CtrlRightWords", "one two  three", 20, 1, X(scan::CtrlRight, shiftbit::Ctrl) + kEnter, "one two  three", 5},
        Case{"CtrlRightTwoSpaces", "one two  three", 20, 5,
             X(scan::CtrlRight, shiftbit::Ctrl) + X(scan::CtrlRight, shiftbit::Ctrl) + kEnter, "one two  three", 9},
        Case{"CtrlRightStopsAtL", "abcde", 5, 1, X(scan::CtrlRight, shiftbit::Ctrl) + kEnter, "abcde", 5},
        Case{"CtrlRightLastIsBlank", "abcd ", 5, 1, X(scan::CtrlRight, shiftbit::Ctrl) + kEnter, "abcd", 5},
        Case{"CtrlRightBehindEnd", "abc", 3, 4, X(scan::CtrlRight, shiftbit::Ctrl) + kEnter, "abc", 4},
        Case{"CtrlLeftWord", "one two", 10, 7, X(scan::CtrlLeft, shiftbit::Ctrl) + kEnter, "one two", 3},
        Case{"CtrlLeftFromBehind", "abc", 3, 4, X(scan::CtrlLeft, shiftbit::Ctrl) + kEnter, "abc", 3},
        Case{"CtrlLeftStopsAtOne", " ab", 10, 3, X(scan::CtrlLeft, shiftbit::Ctrl) + kEnter, " ab", 1},
        Case{"CtrlLeftAtOne", "ab", 10, 1, X(scan::CtrlLeft, shiftbit::Ctrl) + kEnter, "ab", 1},
        Case{"FirstNonBlank", "   abc", 10, 0, kEnter, "   abc", 4},
        Case{"FirstNonBlankInPosition1", "abc", 10, 0, kEnter, "abc", 1},
        Case{"FirstNonBlankNone", "", 10, 0, kEnter, "", 1},
        Case{"CursorClampedHigh", "abc", 10, 99, kEnter, "abc", 11},
        Case{"CursorClampedLow", "abc", 10, -5, kEnter, "abc", 1},
        Case{"ControlCharIgnored", "", 10, 1, Keys{CtrlLetter('a')} + kEnter, "", 1},
        Case{"EscEnds", "ab", 10, 1, Chars("x\x1b"), "xb", 2, 27},
        Case{"TextCutToLength", "abcdef", 3, 1, kEnter, "abc", 1},
        Case{"NegativeLength", "abc", -4, 1, Chars("x") + kEnter, "", 1, 13, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FieldInput, ExtendedKeysEndWithScanCode) {
    const std::vector<KeyEvent> enders = {ExtKey(scan::Up), ExtKey(scan::Down), ExtKey(scan::PgUp),
                                          ExtKey(scan::PgDn), ExtKey(scan::F1), AltLetter('x'),
                                          ExtKey(scan::Tab, shiftbit::LeftShift), ExtKey(0x4C)};
    for (const KeyEvent& k : enders) {
        Fixture f;
        // The c replaces the a before the ending key comes, so this also shows that such a key
        // keeps the edits made so far.
        EXPECT_EQ(f.run("ab", 10, Chars("c") + Keys{k}), "cb");
        // A character of 0 marks an extended key; the caller then tells the keys apart by keyScan.
        EXPECT_EQ(f.ui.keyChar, 0);
        EXPECT_EQ(f.ui.keyScan, k.scan);
        EXPECT_EQ(FieldCursor(f.ui), 2);
    }
    Fixture f;
    f.run("", 10, Keys{AltLetter('x')});
    // 8 is the Alt bit of the PC keyboard's shift flags; Ctrl is 4.
    EXPECT_EQ(f.ui.shiftState, 8);
}

// Here E0h is the scan code and 13 the character, so the key ends the input like the main Enter,
// yet a caller can still tell the two apart.
TEST(FieldInput, GreyEnterKeepsItsScanCode) {
    Fixture f;
    EXPECT_EQ(f.run("ab", 10, Raw(0xE0, 13)), "ab");
    EXPECT_EQ(f.ui.keyChar, 13);
    EXPECT_EQ(f.ui.keyScan, 0xE0);
}

TEST(FieldInput, Switches) {
    {   // ExtendedKeysEnd: cursor keys end, Ins and Del still edit
        Fixture f;
        ExtendedKeysEnd(f.ui) = 1;
        FieldCursor(f.ui) = 2;
        EXPECT_EQ(f.run("abc", 10, X(scan::Del) + X(scan::Left)), "ac");
        EXPECT_EQ(f.ui.keyScan, scan::Left);
        // Del removed the b at position 2; Left ended the input without moving, or this would be
        // 1.
        EXPECT_EQ(FieldCursor(f.ui), 2);
    }
    {   // CtrlKeysEnd: a key with Ctrl ends the input, also Ctrl+C
        Fixture f;
        CtrlKeysEnd(f.ui) = 1;
        EXPECT_EQ(f.run("abc", 10, Keys{CtrlLetter('c')}), "abc");
        EXPECT_EQ(f.ui.keyChar, 3);
        EXPECT_EQ(f.ui.shiftState, 4);
        // With the switch off the same key is refused with a tone, as CtrlCAndBreakRefused shows.
        EXPECT_EQ(f.rejects(), 0);
    }
    {   // ControlCharsTyped: control characters are typed
        Fixture f;
        ControlCharsTyped(f.ui) = 1;
        EXPECT_EQ(f.run("", 10, Keys{CtrlLetter('a')} + kEnter), "\x01");
    }
}

TEST(FieldInput, LengthLimits) {
    Fixture f;
    f.run("", -1, kEnter);
    EXPECT_EQ(LastError(), -1);
    Fixture g;
    // Both 1500 and the length of 2000 are beyond the limit: the call reports -1 but still runs,
    // with the cursor brought down to 1023.
    FieldCursor(g.ui) = 1500;
    g.run("", 2000, kEnter);
    EXPECT_EQ(LastError(), -1);
    EXPECT_EQ(FieldCursor(g.ui), 1023);
    Fixture h;
    h.run("", 40, kEnter);
    EXPECT_EQ(LastError(), 0);
}

TEST(FieldInput, InsertModeStartsFromKeyboardState) {
    Fixture f;
    f.host.ext(scan::Ins);   // the keyboard's Insert state flips on delivery
    f.host.idle();
    // Takes the Ins key itself out of the queue, so that only the keyboard's Insert state reaches
    // FieldInput; read there, the key would switch the mode back.
    Host().readKey();
    FieldCursor(f.ui) = 1;
    // Overtyping would give "ac"; "abc" proves that the a was inserted.
    EXPECT_EQ(f.run("bc", 10, Chars("a") + kEnter), "abc");
    EXPECT_EQ(f.host.cursorCol, 21);   // where it stood when Enter came
}

TEST(FieldInput, RedrawsTheFieldAndHidesTheCursor) {
    Fixture f;
    f.ui.fillChar = 176;
    FieldCursor(f.ui) = 2;
    // Right turns the fill character it moves onto into a blank.
    EXPECT_EQ(f.run("ab", 6, X(scan::Right) + X(scan::Right) + Chars("x") + kEnter), "ab x");
    // The cursor goes from 2 over 3 to 4, where x is typed. Position 3 has become a blank, and 5
    // and 6 still show the fill character, B0h.
    EXPECT_EQ(f.host.text(10, 20, 6), "ab x\xB0\xB0");
    for (int c = 20; c < 26; ++c) EXPECT_EQ(f.host.attrAt(10, c), 0x30);
    // Column 26 is the first behind the six-character field and must keep its old attribute.
    EXPECT_EQ(f.host.attrAt(10, 26), 0x07);
    EXPECT_EQ(f.host.cursorRow, 10);
    EXPECT_EQ(f.host.cursorCol, 24);   // where it stood when Enter came
    // A PC text cursor is hidden either by bit 5 of its start line or by a start line below its
    // end line, so both forms are accepted.
    EXPECT_TRUE((f.host.cursorStartLine & 0x20) || f.host.cursorStartLine > f.host.cursorEndLine);
}

TEST(FieldInput, TabInInsertModeDrawsTheBlanks) {
    Fixture f;
    FieldCursor(f.ui) = 3;
    EXPECT_EQ(f.run("ABCDEFGHIJ", 10, kIns + kTab + kEnter), "AB     CDE");
    EXPECT_EQ(f.host.text(10, 20, 10), "AB     CDE");
}

TEST(FieldInput, DrawsNothingBeforeTheFirstChange) {
    Fixture f;
    f.ui.fillChar = 176;
    // None of these keys alters the text, so not even "ab" appears: showing the field beforehand
    // is up to the caller.
    f.run("ab", 6, X(scan::Home) + X(scan::Left) + X(scan::Right) + kEnter);
    EXPECT_EQ(f.host.text(10, 20, 6), std::string(6, ' '));
}

TEST(FieldInput, RejectToneSilentWithSoundOff) {
    // Built without the Fixture, whose constructor turns the sound on.
    TestMachine<> m;
    UiBlock ui;
    PrepareBlock(ui);
    // Position 3 is just behind a field of length 2, so the x is refused and the text stays "ab".
    ui.winTop = 10, ui.winLeft = 20, ui.fieldLength = 2, FieldCursor(ui) = 3, ui.fillChar = ' ';
    for (const KeyEvent& k : Chars("x\r")) m.host.key(k);
    EXPECT_EQ(FieldInput(ui, "ab"), "ab");
    EXPECT_EQ(m.host.count(SoundKind::RejectTone), 0);
}

}  // namespace

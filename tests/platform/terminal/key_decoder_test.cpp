/*
 * Feeds raw terminal bytes to a KeyDecoder and checks the key and mouse events that come out.
 * Bytes go in through feed, expire stands for the line going quiet and settles whatever is still
 * incomplete, and next hands out the finished events in order. Mode reports and device attributes
 * leave by separate take calls and never count as keys. The decoder keeps unfinished input between
 * calls, so many tests split a sequence over several reads and watch waiting and held.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/pc_keys.h"

namespace {

// Runs one read: feed, then the optional timeout, then drain. With expire false an unfinished
// sequence stays in d for the next call, which is how the split-read tests work.
std::vector<InputEvent> Decode(KeyDecoder& d, const std::string& bytes, bool expire = true) {
    d.feed(bytes);
    if (expire) d.expire();
    std::vector<InputEvent> out;
    InputEvent e;
    while (d.next(e)) out.push_back(e);
    return out;
}

// Each call gets a new decoder, so leftovers of one case cannot reach the next.
std::vector<InputEvent> Decode(const std::string& bytes) {
    KeyDecoder d;
    return Decode(d, bytes);
}

// The bytes are a std::string because a case may hold a NUL, as Ctrl+Space does, where a C string
// would end.
struct KeyCase {
    const char* what;
    std::string bytes;
    KeyEvent key;
};

void ExpectOneKey(const KeyCase& c) {
    std::vector<InputEvent> ev = Decode(c.bytes);
    // A failed ASSERT returns from this helper only: it guards ev[0] below, while the caller's
    // loop goes on to the next case.
    ASSERT_EQ(ev.size(), 1u) << c.what;
    EXPECT_EQ(ev[0].kind, InputEvent::Kind::Key) << c.what;
    EXPECT_EQ(ev[0].key.scan, c.key.scan) << c.what;
    EXPECT_EQ(ev[0].key.ch, c.key.ch) << c.what;
    EXPECT_EQ(ev[0].key.shift, c.key.shift) << c.what;
}

// These are bit masks, so a key with two modifiers is written as a union such as C | S.
constexpr uint8_t S = shiftbit::LeftShift, C = shiftbit::Ctrl, A = shiftbit::Alt;

}  // namespace

// A terminal sends only the character, so scan code and shift state are worked out from it: 'A'
// gets the scan code of 'a' plus Shift, and byte 3 gets that of the C key plus Ctrl. Characters
// beyond ASCII have no key of their own; they carry scan code 0 and their code page 437 byte, such
// as 0xE0 for alpha.
TEST(KeyDecoder, TypedAndControlCharacters) {
    const KeyCase cases[] = {
        {"a", "a", {0x1E, 'a', 0}},
        {"A", "A", {0x1E, 'A', S}},
        {"digit", "7", {0x08, '7', 0}},
        {"blank", " ", {0x39, ' ', 0}},
        {"Enter", "\r", {0x1C, 13, 0}},
        {"line feed (grey Enter)", "\n", {0x1C, 13, 0}},
        {"Tab", "\t", {0x0F, 9, 0}},
        {"Backspace (DEL)", "\x7f", {0x0E, 8, 0}},
        {"Backspace (BS)", "\x08", {0x0E, 8, 0}},
        {"Ctrl+C", "\x03", {0x2E, 3, C}},
        {"Ctrl+Z", "\x1a", {0x2C, 0x1A, C}},
        {"Ctrl+Backslash", "\x1c", {0x2B, 0x1C, C}},
        {"Ctrl+N", "\x0e", {0x31, 0x0E, C}},
        {"Ctrl+Space", std::string(1, '\0'), {0x03, 0, C}},
        {"alpha", "\xce\xb1", {0, 0xE0, 0}},
        {"e acute", "\xc3\xa9", {0, 0x82, 0}},
        {"one half", "\xc2\xbd", {0, 0xAB, 0}},
        {"box corner", "\xe2\x94\x8c", {0, 0xDA, 0}},
        {"no-break space", "\xc2\xa0", {0, 0xFF, 0}},
    };
    for (const auto& c : cases) ExpectOneKey(c);
}

// A character without a usable code page 437 byte yields no event at all, not even a substitute
// such as a question mark.
TEST(KeyDecoder, CharactersThatCodePage437LacksAreDropped) {
    EXPECT_TRUE(Decode("\xe2\x82\xac").empty());            // euro sign
    EXPECT_TRUE(Decode("\xf0\x9f\x98\x80").empty());        // emoji
    EXPECT_TRUE(Decode("\xe2\x98\xba").empty());            // the smiling face is a glyph, not typed
    EXPECT_TRUE(Decode("\xc0\xaf").empty());                // overlong
    // 0xFF can never begin a UTF-8 character. Only that byte may be dropped; taking the next one
    // along with it would lose the 'x'.
    std::vector<InputEvent> ev = Decode("\xffx");           // a stray byte, then a key
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.ch, 'x');
}

// The second parameter is 1 plus the modifier bits Shift 1, Alt 2 and Ctrl 4. In ESC [ 1 ; 6 D, 6
// - 1 = 5 is Ctrl and Shift, and the key takes the Ctrl scan code 0x73. Shift alone keeps a cursor
// key's plain code, as Shift+Right shows, but gives F1 a different one, 0x54.
TEST(KeyDecoder, CursorEditingAndFunctionKeys) {
    const KeyCase cases[] = {
        {"Up", "\x1b[A", {0x48, 0, 0}},
        {"Up (application mode)", "\x1bOA", {0x48, 0, 0}},
        {"Down", "\x1b[B", {0x50, 0, 0}},
        {"Right", "\x1b[C", {0x4D, 0, 0}},
        {"Left", "\x1b[D", {0x4B, 0, 0}},
        {"Home", "\x1b[H", {0x47, 0, 0}},
        {"Home (vt220)", "\x1b[1~", {0x47, 0, 0}},
        {"End", "\x1b[F", {0x4F, 0, 0}},
        {"End (vt220)", "\x1b[4~", {0x4F, 0, 0}},
        {"Ins", "\x1b[2~", {0x52, 0, 0}},
        {"Del", "\x1b[3~", {0x53, 0, 0}},
        {"PgUp", "\x1b[5~", {0x49, 0, 0}},
        {"PgDn", "\x1b[6~", {0x51, 0, 0}},
        {"Shift+Tab", "\x1b[Z", {0x0F, 0, S}},
        {"Ctrl+Left", "\x1b[1;5D", {0x73, 0, C}},
        {"Ctrl+Right", "\x1b[1;5C", {0x74, 0, C}},
        {"Ctrl+Home", "\x1b[1;5H", {0x77, 0, C}},
        {"Ctrl+End", "\x1b[1;5F", {0x75, 0, C}},
        {"Ctrl+PgUp", "\x1b[5;5~", {0x84, 0, C}},
        {"Ctrl+PgDn", "\x1b[6;5~", {0x76, 0, C}},
        {"Shift+Right", "\x1b[1;2C", {0x4D, 0, S}},
        {"Alt+Up", "\x1b[1;3A", {0x98, 0, A}},
        {"Ctrl+Shift+Left", "\x1b[1;6D", {0x73, 0, C | S}},
        {"Ctrl+Right (rxvt)", "\x1bOc", {0x74, 0, C}},
        {"F1", "\x1bOP", {0x3B, 0, 0}},
        {"F4", "\x1bOS", {0x3E, 0, 0}},
        {"F5", "\x1b[15~", {0x3F, 0, 0}},
        {"F10", "\x1b[21~", {0x44, 0, 0}},
        {"F11", "\x1b[23~", {0x85, 0, 0}},
        {"F12", "\x1b[24~", {0x86, 0, 0}},
        {"Shift+F1", "\x1b[1;2P", {0x54, 0, S}},
        {"Ctrl+F10", "\x1b[21;5~", {0x67, 0, C}},
        {"Alt+F12", "\x1b[24;3~", {0x8C, 0, A}},
        {"F1 (Linux console)", "\x1b[[A", {0x3B, 0, 0}},
        {"keypad Enter", "\x1bOM", {0x1C, 13, 0}},
    };
    for (const auto& c : cases) ExpectOneKey(c);
}

// An Alt key has no character, so ch is 0 throughout and the scan code has to identify it. The
// literals before digits are split because a hex escape would otherwise swallow the digit.
TEST(KeyDecoder, AltByEscapePrefix) {
    const KeyCase cases[] = {
        {"Alt+x", "\x1bx", {0x2D, 0, A}},
        {"Alt+X", "\x1bX", {0x2D, 0, A | S}},
        {"Alt+1", "\x1b" "1", {0x78, 0, A}},
        {"Alt+9", "\x1b" "9", {0x80, 0, A}},
        {"Alt+0", "\x1b" "0", {0x81, 0, A}},
        {"Alt+-", "\x1b-", {0x82, 0, A}},
        {"Alt+Enter", "\x1b\r", {0x1C, 0, A}},
        {"Alt+line feed", "\x1b\n", {0x1C, 0, A}},
        {"Alt+Backspace", "\x1b\x7f", {0x0E, 0, A}},
        {"Alt+Ctrl+A", "\x1b\x01", {0x1E, 0, A | C}},
        {"Alt+Up", "\x1b\x1b[A", {0x98, 0, A}},
        {"Alt+F1", "\x1b\x1bOP", {0x68, 0, A}},
        {"Alt+Esc", "\x1b\x1b", {0x01, 0, A}},
        {"Alt+[ (nothing followed)", "\x1b[", {0x1A, 0, A}},
        {"Alt+O (nothing followed)", "\x1bO", {0x18, 0, A | S}},
    };
    // The last two rows rely on the timeout in Decode: ESC [ and ESC O could still begin a
    // sequence, and only silence turns them into Alt+[ and Alt+O.
    for (const auto& c : cases) ExpectOneKey(c);
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
    KeyDecoder d;
    // Esc may be the first byte of a sequence or an Alt prefix, so no key may be reported yet.
    EXPECT_TRUE(Decode(d, "\x1b", false).empty());
    EXPECT_TRUE(d.waiting());
    // No new bytes arrive here; the timeout alone turns the held Esc into a key.
    std::vector<InputEvent> ev = Decode(d, "", true);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.scan, scan::Esc);
    EXPECT_EQ(ev[0].key.ch, 27);
    EXPECT_FALSE(d.waiting());
}

TEST(KeyDecoder, SequencesAndCharactersSplitAcrossReads) {
    KeyDecoder d;
    EXPECT_TRUE(Decode(d, "\x1b[1;", false).empty());
    EXPECT_TRUE(d.waiting());
    // Together the two reads make ESC [ 1 ; 5 C. No timeout is needed, since the final byte C
    // completes the sequence.
    std::vector<InputEvent> ev = Decode(d, "5C", false);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.scan, scan::CtrlRight);
    EXPECT_FALSE(d.waiting());

    // 0xCE opens a two-byte UTF-8 character, so it must be held until 0xB1 makes it an alpha.
    EXPECT_TRUE(Decode(d, "\xce", false).empty());
    ev = Decode(d, "\xb1", false);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.ch, 0xE0);

    // A character cut short by the timeout is dropped.
    EXPECT_TRUE(Decode(d, "\xe2\x94", true).empty());
    EXPECT_FALSE(d.waiting());
}

// The characters of the keys decoded from `bytes` fed in one piece, with
// the timeout at the end; '#' stands for a key without a character.
std::string Typed(const std::string& bytes) {
    std::string out;
    for (const auto& e : Decode(bytes)) {
        // A malformed mouse report wrongly taken as an event would show up as '@' and fail the
        // comparison.
        if (e.kind != InputEvent::Kind::Key) out += '@';
        else out += e.key.ch ? static_cast<char>(e.key.ch) : '#';
    }
    return out;
}

TEST(KeyDecoder, MixedStreamKeepsOrderAndSkipsUnknownSequences) {
    KeyDecoder d;
    std::vector<InputEvent> ev = Decode(d, "ab\x1b[A\x1b[?1;2c\x1b[1 qc\x1b[" + std::string(80, '1'), false);
    EXPECT_LT(d.held(), 100u);   // a runaway sequence is not kept
    // The decoder must remember between the reads that it is still skipping. Otherwise 1, ;, 5 and
    // C would appear as typed keys, when C is in fact the final byte that ends the skipped
    // sequence.
    for (const auto& e : Decode(d, "1;5Cd", false)) ev.push_back(e);
    std::vector<uint8_t> scans;
    for (const auto& e : ev) scans.push_back(e.key.scan);
    // a, b, Up, (device report dropped), (intermediate dropped), c,
    // (runaway dropped up to its final byte), d
    EXPECT_EQ(scans, (std::vector<uint8_t>{0x1E, 0x30, 0x48, 0x2E, 0x20}));
}

// Each bad sequence stands between ordinary keys, so the text shows both faults: bytes leaking out
// as typed characters, and dropping that goes on too far. A control byte or a new Esc ends a
// broken report and is then decoded itself, hence a\rb and a#b, where '#' is the Up key.
TEST(KeyDecoder, MalformedSequencesAreDroppedWhole) {
    // Seventy digits exceed any built-in integer type, so reading such a number must stop at a
    // limit and not overflow.
    const std::string digits70(70, '7');
    const struct {
        const char* what;
        std::string bytes;
        std::string typed;
    } cases[] = {
        {"negative mouse numbers", "a\x1b[<-1;-5;-7Mb", "ab"},
        {"70-digit mouse report", "a\x1b[<" + digits70 + ";1;1Mb", "ab"},
        {"70-digit column", "a\x1b[<0;" + digits70 + ";1mb", "ab"},
        {"mouse number out of range", "a\x1b[<0;99999999999;5Mb", "ab"},
        {"two parameters", "a\x1b[<0;5Mb", "ab"},
        {"four parameters", "a\x1b[<0;5;5;5Mb", "ab"},
        {"empty parameter", "a\x1b[<0;;5Mb", "ab"},
        {"wrong final byte", "a\x1b[<0;5;5Xb", "ab"},
        {"report cut by a key", "a\x1b[<0;5\rb", "a\rb"},
        {"report cut by a new sequence", "a\x1b[<0;5\x1b[Ab", "a#b"},
        {"parameters after an intermediate", "a\x1b[1-5~b", "ab"},
        {"70-digit key parameter", "a\x1b[" + digits70 + "~b", "ab"},
        {"runaway keypad sequence", "a\x1bO" + digits70 + "Pb", "ab"},
        {"X10 report with bytes below blank", std::string("a\x1b[M\x01\x02\x03" "b"), "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(Typed(c.bytes), c.typed) << c.what;

    // A runaway sequence split over many reads is still dropped whole.
    KeyDecoder d;
    // The sequence is left open and then grows by 11 bytes a read to over 11,000, so the bound on
    // held below passes only if skipped bytes are thrown away.
    Decode(d, "\x1b[<", false);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_TRUE(Decode(d, "1234567890;", false).empty());
        ASSERT_LT(d.held(), 100u);
    }
    // M ends the skipped sequence as its final byte; x is then an ordinary key.
    std::vector<InputEvent> ev = Decode(d, "Mx", false);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.ch, 'x');
    // And a line that goes quiet ends it.
    Decode(d, "\x1b[" + digits70, false);
    // Skipping counts as waiting too, because a timeout still has to end it. After that timeout y
    // is typed text again, no longer part of the sequence.
    EXPECT_TRUE(d.waiting());
    EXPECT_TRUE(Decode(d, "", true).empty());
    EXPECT_EQ(Decode(d, "y", false).size(), 1u);
}

TEST(KeyDecoder, EscapeFloodsDecodeInBoundedStackAndMemory) {
    // 200,000 Esc bytes in one burst, then in reads of 4 KB and of one byte.
    const std::string flood(200000, '\x1b');
    // Two Esc bytes make one Alt+Esc, so 200,000 bytes give 100,000 keys. The timeout settles a
    // pair at the end that could still have been the start of an Alt sequence.
    std::vector<InputEvent> ev = Decode(flood);
    ASSERT_EQ(ev.size(), 100000u);
    EXPECT_EQ(ev.front().key.scan, scan::Esc);
    EXPECT_EQ(ev.front().key.shift, shiftbit::Alt);

    // One-byte reads split each pair across two calls; the result must not depend on where the
    // reads fall.
    for (size_t chunk : {size_t{4096}, size_t{1}}) {
        KeyDecoder d;
        size_t keys = 0;
        for (size_t at = 0; at < flood.size(); at += chunk) {
            // No timeout between the chunks: with one-byte reads it would turn each Esc into a key
            // of its own and give 200,000 instead of 100,000.
            keys += Decode(d, flood.substr(at, chunk), false).size();
            ASSERT_LT(d.held(), 100u) << chunk;
        }
        // The stream now has 200,001 Esc bytes: 100,000 pairs, and the odd one opens ESC [ A,
        // which adds one key.
        keys += Decode(d, "\x1b[A", true).size();
        EXPECT_EQ(keys, 100001u) << chunk;
    }
    // Esc bytes around sequences: an Esc pair is Alt+Esc, Esc Esc + sequence Alt+key.
    ev = Decode("\x1b\x1b\x1b\x1b[A\x1b\x1b\x1bx");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].key.scan, scan::Esc);
    EXPECT_EQ(ev[1].key.scan, 0x98);   // Alt+Up
    EXPECT_EQ(ev[2].key.scan, scan::Esc);
    EXPECT_EQ(ev[3].key.scan, 0x2D);   // Alt+x
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ev[i].key.shift, shiftbit::Alt) << i;
}

// An SGR report is ESC [ < button ; column ; row, with M for press or motion and m for release.
// The column comes first, so 0;10;5 means row 5, column 10. Adding 32 to the button marks motion
// and 16 marks Ctrl; both are taken off before the button is mapped, so 32 is a drag with button
// 0, the left one.
TEST(KeyDecoder, SgrMouseReports) {
    struct MouseCase {
        const char* what;
        std::string bytes;
        InputEvent::Kind kind;
        // A bit mask: left 1, right 2, middle 4, whereas the wire numbers are 0, 2 and 1. An X10
        // release does not say which button it was, so it reports 7, the three bits together.
        uint16_t button;
        // One-based and not clamped: column 120, row 40 pass through unchanged. X10 sends each
        // number as a byte plus 32, so '*' (42) is column 10 and '%' (37) is row 5.
        int row, col;
    } cases[] = {
        {"left press", "\x1b[<0;10;5M", InputEvent::Kind::MousePress, 1, 5, 10},
        {"left drag", "\x1b[<32;11;5M", InputEvent::Kind::MouseMove, 1, 5, 11},
        {"left release", "\x1b[<0;11;6m", InputEvent::Kind::MouseRelease, 1, 6, 11},
        {"right press", "\x1b[<2;80;25M", InputEvent::Kind::MousePress, 2, 25, 80},
        {"middle press", "\x1b[<1;1;1M", InputEvent::Kind::MousePress, 4, 1, 1},
        {"Ctrl+left press", "\x1b[<16;3;4M", InputEvent::Kind::MousePress, 1, 4, 3},
        {"beyond the screen", "\x1b[<0;120;40M", InputEvent::Kind::MousePress, 1, 40, 120},
        {"X10 press", "\x1b[M *%", InputEvent::Kind::MousePress, 1, 5, 10},
        {"X10 release", "\x1b[M#*%", InputEvent::Kind::MouseRelease, 7, 5, 10},
    };
    for (const auto& c : cases) {
        std::vector<InputEvent> ev = Decode(c.bytes);
        ASSERT_EQ(ev.size(), 1u) << c.what;
        EXPECT_EQ(ev[0].kind, c.kind) << c.what;
        EXPECT_EQ(ev[0].button, c.button) << c.what;
        EXPECT_EQ(ev[0].row, c.row) << c.what;
        EXPECT_EQ(ev[0].col, c.col) << c.what;
    }
    EXPECT_TRUE(Decode("\x1b[<64;10;5M\x1b[<65;10;5M").empty());   // wheel

    KeyDecoder d;   // a report split across reads
    // The cut falls inside the column number, so the 1 must be held and joined with the 0 of the
    // next read.
    EXPECT_TRUE(Decode(d, "\x1b[<0;1", false).empty());
    EXPECT_EQ(Decode(d, "0;5M", false).size(), 1u);
}

// Registered sequences are matched before the built-in parser, which lets a terminal's own
// description override the default meaning. Single bytes are the exception: the entry for 0x7F has
// no effect, and the byte remains Backspace.
TEST(KeyDecoder, SequencesFromTheTerminalDescriptionComeFirst) {
    KeyDecoder d;
    KeyEvent end{};
    ASSERT_TRUE(PcKeyForKeyName("KEY_END", end));
    d.addSequence("\x1bOq", end);            // would be keypad 1 otherwise
    d.addSequence("\x1b[11^", PcKeyEvent(PcKey::F1, keymod::Ctrl));
    d.addSequence("\x7f", end);              // single bytes stay characters
    std::vector<InputEvent> ev = Decode(d, "\x1bOq\x1b[11^\x7f");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].key.scan, scan::End);
    EXPECT_EQ(ev[1].key.scan, 0x5E);
    EXPECT_EQ(ev[2].key.scan, scan::Backspace);
    // A known prefix waits for the rest even where the built-in parser would not.
    d.addSequence("\x1bOw\x7e", end);
    // ESC O w is now the beginning of a longer registered sequence, so it has to be held although
    // three bytes have arrived. Sequences may be added after decoding has begun.
    EXPECT_TRUE(Decode(d, "\x1bOw", false).empty());
    EXPECT_TRUE(d.waiting());
}

// Function key numbers run in groups of twelve: plain, Shift, then Ctrl. KEY_F(34) is 34 - 24 = 10
// in the third group, so Ctrl+F10. The digit at the end of names like kRIT5 is the same modifier
// number as in the sequences: 7 - 1 = 6 is Alt and Ctrl, while 9 is refused.
TEST(KeyDecoder, KeyNamesOfTheTerminalDescription) {
    struct NameCase {
        const char* name;
        bool known;
        KeyEvent key;
    } cases[] = {
        {"KEY_UP", true, {0x48, 0, 0}},
        {"KEY_NPAGE", true, {0x51, 0, 0}},
        {"KEY_BTAB", true, {0x0F, 0, S}},
        {"KEY_F(1)", true, {0x3B, 0, 0}},
        {"KEY_F(12)", true, {0x86, 0, 0}},
        {"KEY_F(13)", true, {0x54, 0, S}},
        {"KEY_F(34)", true, {0x67, 0, C}},
        {"KEY_SRIGHT", true, {0x4D, 0, S}},
        {"kRIT5", true, {0x74, 0, C}},
        {"kLFT5", true, {0x73, 0, C}},
        {"kHOM5", true, {0x77, 0, C}},
        {"kEND5", true, {0x75, 0, C}},
        {"kNXT5", true, {0x76, 0, C}},
        {"kPRV5", true, {0x84, 0, C}},
        {"kUP3", true, {0x98, 0, A}},
        {"kDN2", true, {0x50, 0, S}},
        {"kDC7", true, {0xA3, 0, A | C}},
        {"KEY_MOUSE", false, {}},
        {"kRIT9", false, {}},
        {"KEY_F(x)", false, {}},
        {"kxOUT", false, {}},
    };
    for (const auto& c : cases) {
        KeyEvent k{};
        EXPECT_EQ(PcKeyForKeyName(c.name, k), c.known) << c.name;
        // For an unknown name only the false result matters; the contents of k are not checked.
        if (!c.known) continue;
        EXPECT_EQ(k.scan, c.key.scan) << c.name;
        EXPECT_EQ(k.ch, 0) << c.name;
        EXPECT_EQ(k.shift, c.key.shift) << c.name;
    }
}

// With false each byte is a Latin-1 character of its own, still converted to code page 437. 0xE9
// gives the same 0x82 as the two-byte UTF-8 form, and 0xA4 has no counterpart and is dropped.
TEST(KeyDecoder, WithoutUtf8BytesAreLatin1) {
    KeyDecoder d(false);
    std::vector<InputEvent> ev = Decode(d, "\xe9\xa4");   // e acute, currency sign (none)
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.ch, 0x82);
    EXPECT_EQ(ev[0].key.scan, 0);
}

TEST(KeyDecoder, BracketedPasteIsTextKeyByKey) {
    KeyDecoder d;
    std::vector<InputEvent> ev =
        Decode(d, "x\x1b[200~a\r\nb\nc\r\rd\te\x1b[A\x03\x7f\xce\xb1" "f\x1b[201~y", false);
    // The two strings run in step, one character per key, so a wrong pasted mark can be matched to
    // its key. Only x and y, outside the paste marks, may show '-'.
    std::string typed, pasted;
    for (const auto& e : ev) {
        typed += static_cast<char>(e.key.ch);
        pasted += e.key.pasted ? 'p' : '-';
    }
    // Line ends (CR LF, LF, CR) are Enter, Tab stays; ESC and other control
    // characters are dropped, the rest of a sequence is text.
    EXPECT_EQ(typed, "xa\rb\rc\r\rd\te[A\xe0" "fy");
    EXPECT_EQ(pasted, "-pppppppppppppp-");
    EXPECT_EQ(ev[2].key.scan, scan::Enter);

    // However long, and with its end mark split between reads.
    const std::string text(100000, 'q');
    size_t keys = 0;
    Decode(d, "\x1b[200~", false);
    // Keys must come out with each read and not be gathered until the end mark, or held would grow
    // with the length of the text.
    for (size_t at = 0; at < text.size(); at += 4096) {
        keys += Decode(d, text.substr(at, 4096), false).size();
        ASSERT_LT(d.held(), 100u);
    }
    // ESC [ 2 0 may be the start of the end mark ESC [ 2 0 1 ~, so it is held, and the paste stays
    // open until 1~ arrives. The z behind it is already a typed key.
    EXPECT_TRUE(Decode(d, "\x1b[20", false).empty());
    EXPECT_TRUE(d.inPaste());
    ev = Decode(d, "1~z", false);
    EXPECT_EQ(keys, text.size());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_FALSE(ev[0].key.pasted);
    EXPECT_FALSE(d.inPaste());

    // A paste whose end never comes ends when the line goes quiet.
    Decode(d, "\x1b[200~ab", false);
    EXPECT_TRUE(d.waiting());
    Decode(d, "", true);
    // Inside a paste an Esc would be dropped, so getting the key, unmarked, proves that the
    // timeout closed the paste.
    ev = Decode(d, "\x1b", true);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key.scan, scan::Esc);
    EXPECT_FALSE(ev[0].key.pasted);
}

// The form taken is ESC [ ? mode ; value $ y, with exactly two numbers. A value of 0 is still
// delivered, so the caller can tell that answer from no answer. Near misses give neither a report
// nor stray keys.
TEST(KeyDecoder, ModeReportsAreNoKeys) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::pair<int, int>> reports;
        size_t keys;
    } cases[] = {
        {"margins reset", "\x1b[?69;2$y", {{69, 2}}, 0},
        {"not recognised", "\x1b[?69;0$y", {{69, 0}}, 0},
        {"between keys", "a\x1b[?69;1$yb", {{69, 1}}, 2},
        {"two", "\x1b[?69;2$y\x1b[?7;1$y", {{69, 2}, {7, 1}}, 0},
        {"without the private mark: an ANSI mode, not taken", "\x1b[4;2$y", {}, 0},
        {"one number", "\x1b[?69$y", {}, 0},
        {"another final byte", "\x1b[?69;2$p", {}, 0},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        // Decode has to run first, as it feeds the bytes; its result counts events only. The
        // reports wait in the decoder and are then taken in order of arrival until the call
        // returns false.
        EXPECT_EQ(Decode(d, c.bytes).size(), c.keys) << c.what;
        std::vector<std::pair<int, int>> got;
        int mode = 0, value = 0;
        while (d.takeModeReport(mode, value)) got.emplace_back(mode, value);
        EXPECT_EQ(got, c.reports) << c.what;
    }
    // Split across reads.
    KeyDecoder d;
    // Neither half may produce an event, and the number 69 has to survive until the final y
    // arrives in the second read.
    EXPECT_TRUE(Decode(d, "\x1b[?69;", false).empty());
    EXPECT_TRUE(Decode(d, "2$y", false).empty());
    int mode = 0, value = 0;
    ASSERT_TRUE(d.takeModeReport(mode, value));
    EXPECT_EQ(mode, 69);
    EXPECT_EQ(value, 2);
}

// The answer is ESC [ ? class ; features c, and only its first number is kept: of the twelve in
// the first row just 64 is reported. Answers without the ? mark are swallowed, giving neither a
// class nor keys.
TEST(KeyDecoder, DeviceAttributesAreNoKeys) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<int> classes;
        size_t keys;
    } cases[] = {
        {"a VT420-class terminal", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {64}, 0},
        {"a multiplexer", "\x1b[?1;2c", {1}, 0},
        {"the class alone, between keys", "x\x1b[?6cy", {6}, 2},
        {"secondary attributes: not taken", "\x1b[>41;379;0c", {}, 0},
        {"without the private mark: not taken", "\x1b[64c", {}, 0},
    };
    for (const auto& c : cases) {
        KeyDecoder d;
        EXPECT_EQ(Decode(d, c.bytes).size(), c.keys) << c.what;
        std::vector<int> got;
        int cls = 0;
        while (d.takeDeviceClass(cls)) got.push_back(cls);
        EXPECT_EQ(got, c.classes) << c.what;
    }
}

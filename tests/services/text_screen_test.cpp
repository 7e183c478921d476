/*
 * Checks printing, boxes with shadows, painting, screen reads and saved regions against the bytes
 * of the host's video buffer. A test places a window in the UiBlock, sets the fields that the call
 * reads, and then looks at characters and attributes cell by cell. Rows and columns count from 1,
 * while the buffer holds two bytes per cell from offset 0. Saved regions tie the calls together:
 * SaveRegion leaves a block handle in the UiBlock, and RestoreRegion or FreeRegion uses it up.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/text_screen.h"

namespace {

// SystemSetup runs first to fill in the display fields; the colours and shadow are then set over
// its results. Tests that need a box without a shadow set shadowAttr to 0.
struct Screen : TestMachine<>, ::testing::Test {
    UiBlock ui;
    Screen() {
        SystemSetup(ui);
        ui.frameStyle = 1;
        ui.frameAttr = 0x34;
        ui.textAttr = 0x30;
        ui.shadowAttr = 0x08;
        ui.shadowWidth = 2;
        ui.shadowDepth = 1;
    }
    // Takes plain ints so that tests can pass positions far off the screen, negative ones
    // included.
    void window(int top, int left, int bottom, int right) {
        ui.winTop = static_cast<int16_t>(top), ui.winLeft = static_cast<int16_t>(left);
        ui.winBottom = static_cast<int16_t>(bottom), ui.winRight = static_cast<int16_t>(right);
    }
    // Fill the screen with a pattern so that restores and reads can be told apart.
    void pattern() {
        // Even bytes are characters and odd bytes attributes. Attributes stay within 1 to 7, clear
        // of the colours that the tests paint with, so cellsIn finds painted cells alone.
        for (size_t i = 0; i < host.video.size(); i += 2) {
            host.video[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
            host.video[i + 1] = static_cast<uint8_t>((i / 2) % 7 + 1);
        }
    }
    // Cells whose attribute is `attr`.
    std::set<std::pair<int, int>> cellsIn(uint8_t attr) const {
        std::set<std::pair<int, int>> out;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                if (host.attrAt(r, c) == attr) out.insert({r, c});
        return out;
    }
};

// Both rows come first, then both columns, unlike window(), which takes top, left, bottom, right.
std::set<std::pair<int, int>> Rect(int top, int bottom, int left, int right) {
    std::set<std::pair<int, int>> out;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) out.insert({r, c});
    return out;
}

// Union of two cell sets; a corner shared by two shadow strips counts once.
std::set<std::pair<int, int>> operator+(std::set<std::pair<int, int>> a, const std::set<std::pair<int, int>>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST_F(Screen, PrintAtWritesInTextAttrOrCharactersOnlyAndWrapsInBufferOrder) {
    window(3, 1, 3, 1);
    // 80 characters fill row 3 and the other five run on into row 4, where column 6 keeps its old
    // colour.
    PrintAt(ui, std::string(85, 'x'));
    EXPECT_EQ(host.rowText(3), std::string(80, 'x'));
    EXPECT_EQ(host.text(4, 1, 6), "xxxxx ");
    EXPECT_EQ(host.attrAt(4, 5), 0x30);
    EXPECT_EQ(host.attrAt(4, 6), 0x07);

    // A text attribute of 0 means that characters are written and colours left alone.
    ui.textAttr = 0;
    window(3, 10, 3, 10);
    PrintAt(ui, "ab\x01\xFF");
    EXPECT_EQ(host.text(3, 10, 4), "ab\x01\xFF");
    EXPECT_EQ(host.attrAt(3, 10), 0x30);   // the colours on the screen stay

    // PrintXY brings its own attribute, so the 0 in textAttr has no effect on it.
    PrintXY("hi", 5, 7, 0x8F);
    EXPECT_EQ(host.text(5, 7, 2), "hi");
    EXPECT_EQ(host.attrAt(5, 8), 0x8F);
    EXPECT_EQ(ScreenChar(5, 8), 'i');
}

TEST_F(Screen, OutputOutsideTheBufferIsDroppedAndReadsGiveZero) {
    // Three cells remain before the end of the buffer, so "456" is dropped instead of wrapping or
    // growing the buffer.
    window(25, 78, 25, 78);
    PrintAt(ui, "123456");
    EXPECT_EQ(host.text(25, 78, 3), "123");
    EXPECT_EQ(host.video.size(), 80u * 25 * 2);
    // Row 0 starts 80 cells before the buffer. Clipping goes cell by cell, so the last two of 82
    // characters still land at the start of row 1.
    window(0, 1, 0, 1);
    PrintAt(ui, std::string(82, 'y'));   // the first 80 cells lie before the buffer
    EXPECT_EQ(host.text(1, 1, 3), "yy ");
    PrintXY("zz", 30, 1, 7);
    PrintXY("zz", -5, -5, 7);
    EXPECT_EQ(ScreenChar(26, 1), 0);
    EXPECT_EQ(ScreenChar(0, 5), 0);
    EXPECT_EQ(ScreenChar(25, 80), '3');

    // Overlaps the screen on all four sides, so the frame falls outside and the interior covers
    // everything.
    window(-3, -3, 40, 100);
    DrawBox(ui);
    PaintAttr(ui) = 0x11;
    PaintWindow(ui);
    EXPECT_EQ(host.attrAt(25, 80), 0x11);
    // This window spans 900 million cells, so work done per window cell rather than per screen
    // cell would be very slow.
    window(1, 1, 30000, 30000);
    PaintWindow(ui);
    EXPECT_EQ(host.attrAt(1, 1), 0x11);

    ui.fieldLength = 4;
    ReadMode(ui) = kReadChars;
    window(25, 79, 25, 79);
    // Two blanks lie on the screen and two cells past its end read as NUL. The explicit length
    // keeps those NULs in the expected string.
    EXPECT_EQ(ReadScreen(ui), std::string("  \0\0", 4));
}

TEST_F(Screen, ReadScreenModesAndTheLimitOf1024Bytes) {
    pattern();
    window(2, 79, 2, 79);
    // fieldLength counts cells, not bytes. The three cells start at column 79 of row 2 and run on
    // into row 3.
    ui.fieldLength = 3;
    struct Case {
        int16_t mode;
        std::string expected;
    } cases[] = {
        {0, std::string{host.text(2, 79, 1)[0], static_cast<char>(host.attrAt(2, 79)), host.text(2, 80, 1)[0],
                        static_cast<char>(host.attrAt(2, 80)), host.text(3, 1, 1)[0], static_cast<char>(host.attrAt(3, 1))}},
        {1, host.text(2, 79, 2) + host.text(3, 1, 1)},
        {2, std::string{static_cast<char>(host.attrAt(2, 79)), static_cast<char>(host.attrAt(2, 80)),
                        static_cast<char>(host.attrAt(3, 1))}},
    };
    for (const auto& c : cases) {
        ReadMode(ui) = c.mode;
        SetLastError(5);
        EXPECT_EQ(ReadScreen(ui), c.expected) << c.mode;
        EXPECT_EQ(LastError(), 0);
    }

    window(1, 1, 1, 1);
    // Mode 0 yields two bytes per cell, so 512 cells just fill 1024 bytes. Asking for 600 still
    // returns the first 1024 bytes but sets the error to -1.
    struct Limit {
        int16_t mode, length;
        size_t bytes;
        int16_t error;
    } limits[] = {{0, 512, 1024, 0}, {0, 600, 1024, -1}, {1, 1024, 1024, 0}, {2, 1100, 1024, -1}, {1, 0, 0, 0}};
    for (const auto& l : limits) {
        ReadMode(ui) = l.mode;
        ui.fieldLength = l.length;
        EXPECT_EQ(ReadScreen(ui).size(), l.bytes) << l.mode << " " << l.length;
        EXPECT_EQ(LastError(), l.error);
    }
    ReadMode(ui) = kReadPairs;
    ui.fieldLength = 600;
    // Bytes 1020 to 1023 are cells 510 and 511. Counting from row 1, 510 = 6 * 80 + 30, which is
    // row 7, column 31.
    EXPECT_EQ(ReadScreen(ui).substr(1020, 4), host.text(7, 31, 1) + static_cast<char>(host.attrAt(7, 31)) +
                                                  host.text(7, 32, 1) + static_cast<char>(host.attrAt(7, 32)));
}

TEST_F(Screen, DrawBoxFrameStyles) {
    // Styles 0 to 7 select a set of eight characters. Other values use their low byte as the
    // character for the whole frame: 42 and 0x12A both give an asterisk, and -1 gives FFh.
    struct Case {
        int16_t style;
        const char* chars;   // TL TR BL BR top left bottom right
    } cases[] = {
        {0, "\x20\x20\x20\x20\x20\x20\x20\x20"}, {1, "\xDA\xBF\xC0\xD9\xC4\xB3\xC4\xB3"},
        {2, "\xC9\xBB\xC8\xBC\xCD\xBA\xCD\xBA"}, {3, "\xD5\xB8\xD4\xBE\xCD\xB3\xCD\xB3"},
        {4, "\xD6\xB7\xD3\xBD\xC4\xBA\xC4\xBA"}, {5, "\xDB\xDB\xDB\xDB\xDF\xDD\xDC\xDE"},
        {6, "\xDC\xDC\xDF\xDF\xDC\xDD\xDF\xDE"}, {7, "\xDB\xDB\xDB\xDB\xDF\xDB\xDC\xDB"},
        {8, "\x08\x08\x08\x08\x08\x08\x08\x08"}, {42, "********"},
        {-1, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}, {0x12A, "********"},
    };
    // No shadow, so the count of frame and interior cells below covers everything drawn.
    ui.shadowAttr = 0;
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 0);
        ui.frameStyle = c.style;
        window(5, 15, 20, 65);
        DrawBox(ui);
        // Plain char may be signed; without the cast, values such as 0xDA would compare as
        // negative numbers.
        const auto ch = [&](int i) { return static_cast<uint8_t>(c.chars[i]); };
        EXPECT_EQ(host.charAt(5, 15), ch(0)) << c.style;
        EXPECT_EQ(host.charAt(5, 65), ch(1)) << c.style;
        EXPECT_EQ(host.charAt(20, 15), ch(2)) << c.style;
        EXPECT_EQ(host.charAt(20, 65), ch(3)) << c.style;
        for (int col : {16, 40, 64}) {
            EXPECT_EQ(host.charAt(5, col), ch(4)) << c.style;
            EXPECT_EQ(host.charAt(20, col), ch(6)) << c.style;
        }
        for (int row : {6, 12, 19}) {
            EXPECT_EQ(host.charAt(row, 15), ch(5)) << c.style;
            EXPECT_EQ(host.charAt(row, 65), ch(7)) << c.style;
            EXPECT_EQ(host.charAt(row, 40), ' ');
            EXPECT_EQ(host.attrAt(row, 40), 0x30);
        }
        EXPECT_EQ(host.attrAt(5, 15), 0x34);
        EXPECT_EQ(host.attrAt(12, 65), 0x34);
        // Rows 5 to 20 and columns 15 to 65 make 16 by 51 cells, so nothing was coloured outside
        // the window.
        EXPECT_EQ(cellsIn(0x34).size() + cellsIn(0x30).size(), 16u * 51);
    }
}

TEST_F(Screen, DrawBoxSmallWindowsAndAnUntouchedInterior) {
    ui.shadowAttr = 0;
    pattern();
    // With textAttr 0 the frame is drawn but the inside keeps its characters and colours. The cell
    // at row 4, column 4 is pattern index 3 * 80 + 3 = 243, the letter J.
    ui.textAttr = 0;
    window(3, 3, 6, 8);
    DrawBox(ui);
    EXPECT_EQ(host.text(4, 3, 6), "\xB3" + std::string{static_cast<char>('A' + (3 * 80 + 3) % 26)} +
                                       host.text(4, 5, 3) + "\xB3");
    EXPECT_NE(host.attrAt(4, 5), 0x34);

    // When edges coincide, top wins over bottom and left over right: a single row shows the top
    // edge with its corners, a single column the left edge, and a single cell the top left corner.
    struct Case {
        int top, left, bottom, right;
        std::vector<std::pair<std::pair<int, int>, uint8_t>> cells;
    } cases[] = {
        {10, 10, 10, 13, {{{10, 10}, 0xDA}, {{10, 11}, 0xC4}, {{10, 12}, 0xC4}, {{10, 13}, 0xBF}}},
        {10, 10, 11, 12, {{{10, 10}, 0xDA}, {{10, 11}, 0xC4}, {{10, 12}, 0xBF}, {{11, 10}, 0xC0}, {{11, 11}, 0xC4}, {{11, 12}, 0xD9}}},
        {10, 10, 13, 10, {{{10, 10}, 0xDA}, {{11, 10}, 0xB3}, {{12, 10}, 0xB3}, {{13, 10}, 0xC0}}},
        {10, 10, 10, 10, {{{10, 10}, 0xDA}}},
    };
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 0);
        window(c.top, c.left, c.bottom, c.right);
        DrawBox(ui);
        for (const auto& [pos, ch] : c.cells) EXPECT_EQ(host.charAt(pos.first, pos.second), ch) << pos.first << "," << pos.second;
        // The frame colour appears on the listed cells and nowhere else.
        EXPECT_EQ(cellsIn(0x34).size(), c.cells.size());
    }
}

TEST_F(Screen, ShadowSides) {
    // Sides 0 and 1 fall below the window, 2 and 3 above; even ones go right and odd ones left.
    // For side 0, width 2 and depth 1 shift the window's outline two columns right and one row
    // down, leaving columns 30 to 31 and row 13 visible. Other values draw no shadow.
    struct Case {
        int16_t side;
        std::set<std::pair<int, int>> shadow;
    } cases[] = {
        {0, Rect(13, 13, 22, 31) + Rect(11, 13, 30, 31)},
        {1, Rect(13, 13, 18, 27) + Rect(11, 13, 18, 19)},
        {2, Rect(9, 9, 22, 31) + Rect(9, 11, 30, 31)},
        {3, Rect(9, 9, 18, 27) + Rect(9, 11, 18, 19)},
        {4, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 'q');
        ui.shadowSide = c.side;
        window(10, 20, 12, 29);
        DrawBox(ui);
        EXPECT_EQ(cellsIn(0x08), c.shadow) << c.side;
        // A shadow changes the colour of a cell and leaves its character.
        for (const auto& [r, col] : c.shadow) ASSERT_EQ(host.charAt(r, col), 'q');
    }
}

TEST_F(Screen, ShadowStripsThatLeaveTheScreen) {
    // If either strip would leave the screen, neither is drawn: with right edge 79 and width 2,
    // column 81 would be needed. A negative width or depth acts as 0, which drops that strip and
    // leaves the other unshifted. A one-column window gets its side strip at depth 0 but no shadow
    // at depth 1.
    struct Case {
        const char* what;
        int top, left, bottom, right;
        int16_t side, width, depth;
        std::set<std::pair<int, int>> shadow;
    } cases[] = {
        {"bottom row 25", 20, 10, 25, 20, 0, 2, 1, {}},
        {"bottom row 24", 20, 10, 24, 20, 0, 2, 1, Rect(25, 25, 12, 22) + Rect(21, 25, 21, 22)},
        {"top row 1, shadow above", 1, 10, 5, 20, 2, 2, 1, {}},
        {"one column", 5, 10, 8, 10, 0, 2, 1, {}},
        {"one column, no depth", 5, 10, 8, 10, 0, 2, 0, Rect(5, 8, 11, 12)},
        {"left edge", 5, 1, 8, 10, 1, 2, 1, {}},
        {"left edge, column 3", 5, 3, 8, 10, 1, 2, 1, Rect(9, 9, 1, 8) + Rect(6, 9, 1, 2)},
        {"right edge", 5, 70, 8, 79, 0, 2, 1, {}},
        {"negative width", 5, 10, 8, 20, 0, -2, 1, Rect(9, 9, 10, 20)},
        {"negative depth", 5, 10, 8, 20, 0, 2, -1, Rect(5, 8, 21, 22)},
        {"one row", 5, 10, 5, 20, 0, 2, 1, Rect(6, 6, 12, 22)},
    };
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 0);
        window(c.top, c.left, c.bottom, c.right);
        ui.shadowSide = c.side, ui.shadowWidth = c.width, ui.shadowDepth = c.depth;
        DrawBox(ui);
        EXPECT_EQ(cellsIn(0x08), c.shadow) << c.what;
    }
}

TEST_F(Screen, PaintWindowRecoloursAndKeepsCharacters) {
    pattern();
    std::string row = host.rowText(4);
    window(4, 1, 6, 80);
    // The low byte, 4Fh, is what reaches the screen.
    PaintAttr(ui) = 0x14F;
    PaintWindow(ui);
    EXPECT_EQ(host.rowText(4), row);
    EXPECT_EQ(cellsIn(0x4F), Rect(4, 6, 1, 80));
    // Bottom above top is an empty window, so nothing is painted.
    window(6, 1, 4, 80);
    PaintAttr(ui) = 0x22;
    PaintWindow(ui);
    EXPECT_TRUE(cellsIn(0x22).empty());
}

TEST_F(Screen, SaveRegionExtentAndHeader) {
    // The e values are the expected extent: the window plus its shadow when that fits on the
    // screen, else the window alone. The size is 32 bytes of header plus two per cell, rounded up
    // to 16: 12 by 4 cells give 96 + 32 = 128, and 10 by 3 give 60 + 32 = 92, hence 96.
    struct Case {
        int top, left, bottom, right;
        int16_t side;
        int eTop, eBottom, eLeft, eRight;
        int size;
    } cases[] = {
        {5, 10, 7, 19, 0, 5, 8, 10, 21, 128},      // 10 x 3 with the default shadow: 12 x 4 cells
        {5, 10, 7, 19, 1, 5, 8, 8, 19, 128},
        {5, 10, 7, 19, 2, 4, 7, 10, 21, 128},
        {5, 10, 7, 19, 3, 4, 7, 8, 19, 128},
        {5, 10, 7, 19, 7, 5, 7, 10, 19, 96},      // no shadow side: the window alone
        {1, 1, 25, 80, 0, 1, 25, 1, 80, 4032},     // the shadow would leave the screen
        {1, 2, 3, 5, 3, 1, 3, 2, 5, 64},           // winLeft 2 and winTop 1 too close to the edge
    };
    for (const auto& c : cases) {
        window(c.top, c.left, c.bottom, c.right);
        ui.shadowSide = c.side;
        KeepRegion(ui) = 7;
        // Leftover values that a successful save must overwrite.
        ui.saveHandle = 1234, ui.saveOffset = 99;
        int16_t h = SaveRegion(ui);
        ASSERT_GT(h, 0);
        EXPECT_EQ(ui.saveHandle, h);
        EXPECT_EQ(ui.saveOffset, 0);
        const std::vector<uint8_t>& b = *BlockBytes(static_cast<uint16_t>(h));
        EXPECT_EQ(static_cast<int>(b.size()), c.size) << c.side;
        // Header words are little-endian, and the extent in them counts from 0, hence the - 1 in
        // the checks below.
        auto word = [&](int at) { return b[at] | (b[at + 1] << 8); };
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
        EXPECT_EQ(word(4), 7);
        EXPECT_EQ(word(6), c.eTop - 1) << c.side;
        EXPECT_EQ(word(8), c.eBottom - 1) << c.side;
        EXPECT_EQ(word(10), c.eLeft - 1) << c.side;
        EXPECT_EQ(word(12), c.eRight - 1) << c.side;
        EXPECT_EQ(word(14), c.size);
        for (int i = 16; i < 30; ++i) EXPECT_EQ(b[i], 0);
        EXPECT_EQ(FreeRegion(h), 0);
    }
}

TEST_F(Screen, SaveRegionErrors) {
    struct Case {
        int top, left, bottom, right;
    } bad[] = {{0, 1, 5, 5}, {1, 0, 5, 5}, {1, 1, 26, 5}, {1, 1, 5, 81}, {5, 5, 4, 10}, {5, 10, 6, 9}};
    ui.shadowAttr = 0;
    for (const auto& c : bad) {
        window(c.top, c.left, c.bottom, c.right);
        // A marker: a failed save must not replace a handle that the caller may still need.
        ui.saveHandle = 77;
        EXPECT_EQ(SaveRegion(ui), -1);
        EXPECT_EQ(LastError(), -1);
        EXPECT_EQ(ui.saveHandle, 77);
    }
    window(1, 1, 1, 1);
    // One-cell regions use up the slots, so the next save fails for want of a slot rather than of
    // memory. Either shortage gives error 8, while a bad window gives -1.
    for (int i = 0; i < kBlockSlots; ++i) ASSERT_GT(SaveRegion(ui), 0);
    ui.saveHandle = 77, ui.saveOffset = 3;
    EXPECT_EQ(SaveRegion(ui), -1);
    EXPECT_EQ(LastError(), 8);
    EXPECT_EQ(ui.saveHandle, 77);
    EXPECT_EQ(ui.saveOffset, 3);
    // Frees the slots so that memory is the one thing lacking: 100 cells need 232 bytes against a
    // limit of 100.
    LibraryCleanup();
    Library().memoryLimit = 100;
    window(1, 1, 5, 20);
    EXPECT_EQ(SaveRegion(ui), -1);
    EXPECT_EQ(LastError(), 8);
}

TEST_F(Screen, RestoreRegionPutsTheCellsBackAndReleasesOrKeepsTheBlock) {
    pattern();
    const std::vector<uint8_t> before = host.video;
    window(5, 10, 7, 19);
    int16_t h = SaveRegion(ui);
    ASSERT_GT(h, 0);
    DrawBox(ui);
    ASSERT_NE(host.video, before);

    // A nonzero KeepRegion lets the same block be restored again, as the moved restore below
    // relies on.
    ui.saveHandle = h, KeepRegion(ui) = 1, RestoreElsewhere(ui) = 0;
    EXPECT_EQ(RestoreRegion(ui), 0);
    EXPECT_EQ(host.video, before);
    EXPECT_NE(BlockBytes(static_cast<uint16_t>(h)), nullptr);

    // Moved: the 12 x 4 cells go to row 1, column 60.
    RestoreElsewhere(ui) = 1, RestoreTop(ui) = 1, RestoreLeft(ui) = 60;
    EXPECT_EQ(RestoreRegion(ui), 0);
    std::string top;
    // Row 5 starts at cell 4 * 80, and doubling the index picks the character byte.
    for (int c = 10; c <= 21; ++c) top += static_cast<char>(before[((4 * 80) + c - 1) * 2]);
    EXPECT_EQ(host.text(1, 60, 12), top);
    // The far corner of the moved region, row 4, column 71, comes from row 8, column 21, which is
    // part of the saved shadow.
    EXPECT_EQ(host.attrAt(4, 71), before[((7 * 80) + 20) * 2 + 1]);

    RestoreElsewhere(ui) = 0, KeepRegion(ui) = 0;
    EXPECT_EQ(RestoreRegion(ui), 0);
    EXPECT_EQ(BlockBytes(static_cast<uint16_t>(h)), nullptr);
    // Blanked so that anything written by the restore from the released handle would show.
    host.video.assign(host.video.size(), 0);
    EXPECT_EQ(RestoreRegion(ui), -1);
    EXPECT_EQ(LastError(), -1);
    EXPECT_EQ(host.video, std::vector<uint8_t>(host.video.size(), 0));
}

TEST_F(Screen, RestoreRegionErrors) {
    window(5, 10, 5, 29);   // 20 columns
    ui.shadowAttr = 0;
    int16_t h = SaveRegion(ui);
    ASSERT_GT(h, 0);
    host.video.assign(host.video.size(), 0);
    struct Case {
        int16_t row, col;
    } misplaced[] = {{5, 70}, {26, 1}, {0, 5}, {5, 0}, {-3, 5}};
    // A region 20 columns wide placed at column 70 would reach column 89. A bad position gives -2
    // and keeps the block although KeepRegion is 0, so the caller can try again elsewhere.
    for (const auto& c : misplaced) {
        ui.saveHandle = h, KeepRegion(ui) = 0, RestoreElsewhere(ui) = 1, RestoreTop(ui) = c.row, RestoreLeft(ui) = c.col;
        EXPECT_EQ(RestoreRegion(ui), -1);
        EXPECT_EQ(LastError(), -2);
        EXPECT_NE(BlockBytes(static_cast<uint16_t>(h)), nullptr);
    }
    EXPECT_EQ(host.video, std::vector<uint8_t>(host.video.size(), 0));

    uint16_t other = ObtainBlock(4);   // a block without the mark
    // An unmarked block, zero, -1 and a number not held all give -1: a handle must be held and its
    // block must start with DE AD BE EF.
    for (int16_t handle : {static_cast<int16_t>(other), int16_t{0}, int16_t{-1}, static_cast<int16_t>(h + 100)}) {
        ui.saveHandle = handle, RestoreElsewhere(ui) = 0;
        EXPECT_EQ(RestoreRegion(ui), -1);
        EXPECT_EQ(LastError(), -1);
    }
    // The handle is good here, but a region is accepted at offset 0 alone.
    ui.saveHandle = h, ui.saveOffset = 2;
    EXPECT_EQ(RestoreRegion(ui), -1);

    // FreeRegion reports through its return value and leaves LastError as it was, on success and
    // on failure.
    SetLastError(33);
    EXPECT_EQ(FreeRegion(h), 0);
    EXPECT_EQ(FreeRegion(h), -1);
    EXPECT_EQ(FreeRegion(0), -1);
    EXPECT_EQ(LastError(), 33);
    ui.saveHandle = h, ui.saveOffset = 0;
    EXPECT_EQ(RestoreRegion(ui), -1);
}

TEST_F(Screen, ARegionWithAForgedHeaderIsRefused) {
    uint16_t h = ObtainBlock(4);
    std::vector<uint8_t>& b = *BlockBytes(h);
    // The words at 8 and 12 claim last row 10 and last column 50. Those 561 cells would need 1122
    // bytes, so trusting the header would read far past the block.
    b = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 10, 0, 0, 0, 50, 0};
    b.resize(64);   // the header claims 11 x 51 cells in a 64-byte block
    ui.saveHandle = static_cast<int16_t>(h), ui.saveOffset = 0, RestoreElsewhere(ui) = 0;
    EXPECT_EQ(RestoreRegion(ui), -1);
    EXPECT_EQ(LastError(), -1);
}

}  // namespace

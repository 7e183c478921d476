/*
 * Checks how a PC attribute byte becomes a terminal cell style, first by the monochrome rules,
 * then with sixteen and eight colours. The byte holds the foreground in bits 0 to 2, brightness in
 * bit 3, the background in bits 4 to 6 and blinking in bit 7.
 */
#include <gtest/gtest.h>

#include "platform/terminal/text_style.h"

TEST(TextStyle, MonochromeAdapterRendering) {
    // Foreground 1 underlines even on background 7, so 71h is not reverse. Black on black hides
    // the cell and drops blinking too, as 88h shows.
    struct Case {
        uint8_t attr;
        bool invisible, reverse, underline, bold, blink;
    } cases[] = {
        {0x07, false, false, false, false, false},
        {0x0F, false, false, false, true, false},
        {0x00, true, false, false, false, false},
        {0x08, true, false, false, false, false},   // bright alone shows nothing
        {0x88, true, false, false, false, false},
        {0x70, false, true, false, false, false},
        {0x78, false, true, false, true, false},
        {0xF0, false, true, false, false, true},
        {0x01, false, false, true, false, false},
        {0x09, false, false, true, true, false},
        {0x71, false, false, true, false, false},
        {0x81, false, false, true, false, true},
        {0x30, false, false, false, false, false},   // colour schemes read as normal
        {0x34, false, false, false, false, false},
        {0x4F, false, false, false, true, false},
        {0x77, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        CellStyle s = StyleForAttribute(c.attr, ColourDepth::Mono);
        EXPECT_EQ(s.invisible, c.invisible) << std::hex << int(c.attr);
        EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
        EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
        EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << std::hex << int(c.attr);
    }
}

TEST(TextStyle, ColoursInTheTerminalsOrder) {
    // 1Fh: bright white on blue; 4Fh bright white on red; 34h red on cyan.
    CellStyle s = StyleForAttribute(0x1F, ColourDepth::Sixteen);
    EXPECT_EQ(s.fg, 15);
    // PC colours have blue in bit 0 and red in bit 2, terminal colours the other way round, so
    // background 1 becomes 4.
    EXPECT_EQ(s.bg, 4);
    EXPECT_FALSE(s.bold);
    s = StyleForAttribute(0x34, ColourDepth::Sixteen);
    EXPECT_EQ(s.fg, 1);
    EXPECT_EQ(s.bg, 6);
    s = StyleForAttribute(0x08, ColourDepth::Sixteen);
    EXPECT_EQ(s.fg, 8);
    EXPECT_EQ(s.bg, 0);
    // Eight colours: a bright foreground shows as bold.
    s = StyleForAttribute(0x4F, ColourDepth::Eight);
    EXPECT_EQ(s.fg, 7);
    EXPECT_EQ(s.bg, 1);
    EXPECT_TRUE(s.bold);
    s = StyleForAttribute(0x8E, ColourDepth::Eight);   // blinking yellow
    // Eh is brightness plus 6, and 110b with its outer bits swapped is 011b, or 3.
    EXPECT_EQ(s.fg, 3);
    EXPECT_TRUE(s.bold);
    EXPECT_TRUE(s.blink);
    EXPECT_FALSE(s.invisible);
    // Swapping the same two bits twice gives the number back, so one function converts both ways.
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(TerminalColour(TerminalColour(pc)), pc);
}

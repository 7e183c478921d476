/*
 * Checks a first-in, first-out key queue that limits typed keys to sixteen but takes pasted ones
 * without using up those slots. The queue also derives a shift-flag byte from the Insert state and
 * the key at its front, so pushing and popping both change what flags returns.
 */
#include <gtest/gtest.h>

#include "platform/keyboard_queue.h"
#include "platform/pc_keys.h"

namespace {

KeyEvent Pasted(uint8_t ch) {
    KeyEvent k = KeyForChar(ch);
    k.pasted = true;
    return k;
}

}  // namespace

TEST(KeyboardQueue, HoldsSixteenTypedKeysAndDropsTheRest) {
    KeyboardQueue q;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(q.push(KeyForChar(static_cast<uint8_t>('a' + i)))) << i;
    EXPECT_FALSE(q.push(KeyForChar('x')));
    KeyEvent k;
    ASSERT_TRUE(q.pop(k));
    EXPECT_EQ(k.ch, 'a');
    EXPECT_TRUE(q.push(KeyForChar('y')));   // one slot free again
    EXPECT_FALSE(q.push(KeyForChar('z')));
    std::string order;
    while (q.pop(k)) order += static_cast<char>(k.ch);
    EXPECT_EQ(order, "bcdefghijklmnopy");
    EXPECT_FALSE(q.peek(k));
}

TEST(KeyboardQueue, APasteIsKeptWholeAndLeavesTheTypedSlots) {
    KeyboardQueue q;
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(q.push(Pasted('p')));
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(q.push(KeyForChar('t'))) << i;
    EXPECT_FALSE(q.push(KeyForChar('t')));
    // The typed slots are full at this point, yet a pasted key still gets in, which makes 10,001
    // pasted keys below.
    EXPECT_TRUE(q.push(Pasted('q')));
    int pasted = 0, typed = 0;
    KeyEvent k;
    while (q.pop(k)) (k.pasted ? pasted : typed)++;
    EXPECT_EQ(pasted, 10001);
    EXPECT_EQ(typed, 16);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(q.push(KeyForChar('t'))) << "emptied: " << i;
}

TEST(KeyboardQueue, FlagsCarryTheInsertStateAndTheWaitingKeysShifts) {
    KeyboardQueue q;
    EXPECT_EQ(q.flags(), 0);
    ASSERT_TRUE(q.push(ExtKey(scan::Ins)));
    EXPECT_EQ(q.flags(), shiftbit::Insert);
    ASSERT_TRUE(q.push(KeyForChar('A')));   // Shift
    KeyEvent k;
    // Removing Ins brings 'A' to the front, so its Shift now shows beside the Insert state.
    q.pop(k);
    EXPECT_EQ(q.flags(), shiftbit::Insert | shiftbit::LeftShift);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.flags(), shiftbit::Insert);   // the state stays when keys are dropped
    for (int i = 0; i < 16; ++i) q.push(KeyForChar('a'));
    // Sixteen typed keys fill the queue. Were the state flipped before the check for room, this
    // refused Ins would turn Insert off.
    EXPECT_FALSE(q.push(ExtKey(scan::Ins)));
    EXPECT_EQ(q.flags() & shiftbit::Insert, shiftbit::Insert) << "a dropped Ins flips nothing";
}

/*
 * Checks which sounds reach the host and how much simulated time they use. The host's clock is
 * read before and after a call, and its sounds list records what rang; nothing rings until
 * SoundOn, but PlaySound takes the same number of ticks either way.
 */
#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/sound_timer.h"

namespace {

struct Sound : TestMachine<>, ::testing::Test {
    Sound() {
        host.now = 0.01;   // inside tick 0
    }
    uint32_t ticksOf(void (*fn)(int16_t), int16_t arg) {
        // Counts tick boundaries crossed, not elapsed time, so the result depends on where in a
        // tick the call starts.
        uint32_t t = host.biosTicks();
        fn(arg);
        return host.biosTicks() - t;
    }
};

// Tick changes an effect takes: the start-up wait plus its notes.
constexpr int kEffectTicks[12] = {0, 13, 26, 11, 12, 5, 7, 7, 7, 7, 7, 3};

TEST_F(Sound, EffectsAreSilentUntilSoundOnYetTakeTheirTime) {
    // Starts at 1 because entry 0 of the table is a filler: PlaySound(0) takes one tick, not zero.
    for (int16_t n = 1; n <= 11; ++n) EXPECT_EQ(ticksOf(PlaySound, n), static_cast<uint32_t>(kEffectTicks[n])) << n;
    EXPECT_TRUE(host.sounds.empty());

    // Effect 11 from the middle of a tick: two to three ticks long.
    host.now = 5.03;
    double t = host.now;
    PlaySound(11);
    // 1193182 / 65536 is about 18.2 ticks a second. Three tick changes from mid-tick span a
    // partial tick and two whole ones, hence the bounds 2 and 3.
    EXPECT_GE((host.now - t) * 1193182.0 / 65536.0, 2.0);
    EXPECT_LE((host.now - t) * 1193182.0 / 65536.0, 3.0);

    t = host.now;
    RejectTone();
    EXPECT_EQ(host.now, t);
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(Sound, EachEffectRingsOnceWhileTheSwitchIsOn) {
    SoundOn();
    for (int16_t n = 1; n <= 11; ++n) {
        host.sounds.clear();
        EXPECT_EQ(ticksOf(PlaySound, n), static_cast<uint32_t>(kEffectTicks[n])) << n;
        ASSERT_EQ(host.sounds.size(), 1u) << n;
        EXPECT_EQ(host.sounds[0].kind, SoundKind::Effect);
        EXPECT_EQ(host.sounds[0].effect, n);
    }
}

TEST_F(Sound, EffectZeroAndUnknownNumbersNeverRing) {
    SoundOn();
    // Numbers outside 1 to 11 still cost one tick.
    for (int16_t n : {0, 12, -1, -3, 100, -32768, 32767}) EXPECT_EQ(ticksOf(PlaySound, n), 1u) << n;
    EXPECT_TRUE(host.sounds.empty());
}

TEST_F(Sound, RejectToneRingsOnceAndTakesNoTickTime) {
    RejectTone();
    EXPECT_TRUE(host.sounds.empty());
    SoundOn();
    double t = host.now;
    RejectTone();
    EXPECT_EQ(host.now, t);
    EXPECT_EQ(host.count(SoundKind::RejectTone), 1);
}

TEST_F(Sound, WaitTicksAndTheFixedProcessorFigures) {
    EXPECT_EQ(ticksOf(WaitTicks, 4), 4u);
    EXPECT_EQ(ticksOf(WaitTicks, 0), 0u);
    EXPECT_EQ(ticksOf(WaitTicks, -2), 0u);
    EXPECT_EQ(CpuType(), 486);
    EXPECT_GT(SpeedFactor(), 0);
}

}  // namespace

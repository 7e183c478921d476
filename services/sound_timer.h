// Timer and speaker: the sound switch, sound effects, the reject tone, tick
// and timed waits.
#pragma once

#include <cstdint>

constexpr int kRefusalSound = 11;

void SoundOn();
void PlaySound(int16_t effect);
void RejectTone();
void WaitTicks(int16_t n);
// Monotonic seconds, and a wait until such a time that input may cut short.
double ClockSeconds();
void SleepUntil(double seconds);
int16_t CpuType();
int16_t SpeedFactor();

// Timer and speaker: the sound switch, sound effects, the reject tone, tick waits.
#pragma once

#include <cstdint>

constexpr int kRefusalSound = 11;

void SoundOn();
void PlaySound(int16_t effect);
void RejectTone();
void WaitTicks(int16_t n);
int16_t CpuType();
int16_t SpeedFactor(int16_t cpuType);

// Placeholder until this part is built.
#include "services/sound_timer.h"

void SoundOn() {}
void PlaySound(int16_t) {}
void RejectTone() {}
void WaitTicks(int16_t) {}
int16_t CpuType() { return 486; }
int16_t SpeedFactor(int16_t) { return 0; }

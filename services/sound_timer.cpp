// Timer waits and speaker sounds. On the host every effect and the reject
// tone ring the platform's bell once; tick-timed notes keep their length,
// while the busy loops that timed short notes and the reject tone take no time.
#include "services/sound_timer.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// Processor type and speed factor: fixed, nothing is probed on the host, and
// nothing reads them there, since the busy loops they scaled take no time.
constexpr int16_t kCpuType = 486;
constexpr int16_t kSpeedFactor = 100;
constexpr int kMinFrequency = 19;

// Effects 1..11: marker -n, number of notes, then (frequency, ticks) pairs.
constexpr std::array<int16_t, 70> kEffects = {
    -1, 4, 300, 3, 250, 1, 200, 3, 300, 5,
    -2, 5, 50, 7, 32000, 2, 70, 4, 110, 4, 50, 8,
    -3, 1, 136, 10,
    -4, 3, 500, 4, 32000, 1, 400, 6,
    -5, 4, 680, 1, 530, 1, 680, 1, 580, 1,
    -6, 1, 150, 6,
    -7, 1, 350, 6,
    -8, 1, 550, 6,
    -9, 1, 750, 6,
    -10, 1, 850, 6,
    -11, 2, 884, 1, 702, 1,
};
constexpr size_t kSearchWords = 70;

void PlayNote(int frequency, int ticks) {
    if (frequency < kMinFrequency) return;
    // Durations 0 and 20 up were busy loops: no time on the host.
    if (ticks >= 1 && ticks <= 19) WaitTicks(static_cast<int16_t>(ticks));
}

}  // namespace

void SoundOn() { Library().soundSwitch = true; }

void PlaySound(int16_t effect) {
    WaitTicks(1);
    if (effect < 1 || effect > 11) return;
    const size_t words = std::min(kSearchWords, kEffects.size());
    auto marker = std::find(kEffects.begin(), kEffects.begin() + words, static_cast<int16_t>(-effect));
    if (marker == kEffects.begin() + words) return;
    if (Library().soundSwitch) Host().sound(SoundKind::Effect, effect);
    size_t at = static_cast<size_t>(marker - kEffects.begin()) + 1;
    if (at >= kEffects.size()) return;
    int notes = kEffects[at++];
    for (int i = 0; i < notes && at + 1 < kEffects.size(); ++i) {
        PlayNote(kEffects[at], kEffects[at + 1]);
        at += 2;
    }
}

void RejectTone() {
    if (!Library().soundSwitch) return;
    Host().sound(SoundKind::RejectTone, 0);
}

void WaitTicks(int16_t n) {
    for (int16_t i = 0; i < n; ++i) Host().waitTickChange();
}

int16_t CpuType() { return kCpuType; }

int16_t SpeedFactor() { return kSpeedFactor; }

double ClockSeconds() { return Host().clockSeconds(); }

void SleepUntil(double seconds) { Host().sleepUntil(seconds); }

/*
 * Plays a queued script against the program under test. The script methods only append steps.
 * idle() takes one step per wait and deliver() passes it to the keyboard queue or the mouse
 * tracker, from which the program's polls read. Time is simulated: it moves through idle(),
 * pauses, tick waits and sleeps, not with the real clock. Endings and runaway loops leave as a
 * thrown ProgramEnd.
 */
#include "tests/support/test_platform.h"

#include <cmath>

#include "platform/drive/fat_image.h"
#include "platform/pc_keys.h"

namespace fs = std::filesystem;

namespace {
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
}

TestPlatform::TestPlatform(const fs::path& driveRoot, DisplayInfo info)
    : info_(info), drive_(driveRoot, false) {
    // A cell is two bytes, the character and then its attribute, so 25 rows of 80 take 4000 bytes.
    video.resize(static_cast<size_t>(info_.rows) * info_.cols * 2);
    for (size_t i = 0; i < video.size(); i += 2) {
        video[i] = ' ';
        video[i + 1] = 0x07;
    }
    drive_.setCurrentHostDir(drive_.root());
}

TestPlatform::TestPlatform(const fs::path& imageFile, std::unique_ptr<FatImage> image, DisplayInfo info)
    : info_(info), drive_(imageFile, std::move(image), false) {
    video.resize(static_cast<size_t>(info_.rows) * info_.cols * 2);
    for (size_t i = 0; i < video.size(); i += 2) {
        video[i] = ' ';
        video[i + 1] = 0x07;
    }
}

void TestPlatform::key(KeyEvent k) { steps_.push_back({Step::Key, k}); }

void TestPlatform::type(const std::string& text) {
    for (unsigned char c : text) key(KeyForChar(c));
}

void TestPlatform::ext(uint8_t scanCode, uint8_t shift) { key(ExtKey(scanCode, shift)); }

void TestPlatform::press(int row, int col, uint16_t button) {
    Step s{Step::Press};
    s.row = row, s.col = col, s.button = button;
    steps_.push_back(s);
}

void TestPlatform::move(int row, int col) {
    Step s{Step::Move};
    s.row = row, s.col = col;
    steps_.push_back(s);
}

void TestPlatform::release(uint16_t button) {
    Step s{Step::Release};
    s.button = button;
    steps_.push_back(s);
}

void TestPlatform::click(int row, int col, uint16_t button) {
    Step s{Step::Click};
    s.row = row, s.col = col, s.button = button;
    steps_.push_back(s);
}

void TestPlatform::burst(const std::vector<KeyEvent>& keys) {
    Step s{Step::Keys};
    s.keys = keys;
    steps_.push_back(s);
}

void TestPlatform::paste(const std::string& text) {
    Step s{Step::Keys};
    for (unsigned char c : text) {
        KeyEvent k = KeyForChar(c);
        k.pasted = true;
        s.keys.push_back(k);
    }
    steps_.push_back(s);
}

void TestPlatform::pause(double seconds) {
    Step s{Step::Pause};
    s.seconds = seconds;
    steps_.push_back(s);
}

uint8_t TestPlatform::charAt(int row, int col) const {
    // Rows and columns count from 1. With 80 columns, row 2, column 3 is cell 82, so its character
    // is byte 164 and its attribute byte 165.
    return video[((row - 1) * info_.cols + (col - 1)) * 2];
}

uint8_t TestPlatform::attrAt(int row, int col) const {
    return video[((row - 1) * info_.cols + (col - 1)) * 2 + 1];
}

std::string TestPlatform::text(int row, int col, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(charAt(row, col + i));
    return out;
}

std::string TestPlatform::rowText(int row) const { return text(row, 1, info_.cols); }

int TestPlatform::count(SoundKind kind, int effect) const {
    int n = 0;
    for (const auto& s : sounds)
        if (s.kind == kind && (effect < 0 || s.effect == effect)) ++n;
    return n;
}

void TestPlatform::setCursorPosition(int row, int col) {
    cursorRow = row;
    cursorCol = col;
}

void TestPlatform::setCursorShape(int start, int end) {
    cursorStartLine = start;
    cursorEndLine = end;
}

void TestPlatform::countPoll() {
    // The counter goes back to zero only in idle(), so a loop that polls without waiting is
    // stopped on the first call beyond the budget.
    if (++pollsSinceIdle_ <= pollBudget) return;
    ProgramEnd end;
    end.status = -1;
    end.hung = true;
    end.message = "no idle wait in " + std::to_string(pollBudget) + " polls";
    throw end;
}

bool TestPlatform::peekKey(KeyEvent& k) {
    countPoll();
    return keys_.peek(k);
}

KeyEvent TestPlatform::readKey() {
    // The wait ends with a key, or with the ProgramEnd that idle() throws when the script has
    // nothing more to give.
    KeyEvent k;
    while (!keys_.pop(k)) idle();
    return k;
}

uint8_t TestPlatform::keyboardFlags() {
    countPoll();
    return keys_.flags();
}

void TestPlatform::deliver(const Step& s) {
    switch (s.kind) {
    case Step::Key:
        if (!keys_.push(s.key)) ++bufferFullBells;
        break;
    case Step::Keys: {
        bool dropped = false;
        // push() stands before the || so that it still runs for the later keys once one was
        // dropped. However many are lost, the burst rings one bell.
        for (const KeyEvent& k : s.keys) dropped = !keys_.push(k) || dropped;
        if (dropped) ++bufferFullBells;
        break;
    }
    case Step::Press:
        mouseRow_ = s.row, mouseCol_ = s.col;
        mouse_.press(s.button, s.row, s.col);
        break;
    case Step::Move:
        mouseRow_ = s.row, mouseCol_ = s.col;
        mouse_.move(s.row, s.col);
        break;
    case Step::Release:
        // A button of 0 releases whatever is held. The step has no position of its own: the last
        // press, move or click supplies it.
        mouse_.release(s.button ? s.button : mouse_.buttonsDown(), mouseRow_, mouseCol_);
        break;
    case Step::Click:
        mouseRow_ = s.row, mouseCol_ = s.col;
        mouse_.press(s.button, s.row, s.col);
        mouse_.release(s.button, s.row, s.col);
        break;
    case Step::Pause: now += s.seconds; break;
    }
}

MouseReport TestPlatform::mouseState() {
    countPoll();
    return mouse_.poll();
}

double TestPlatform::clockSeconds() {
    countPoll();
    return now;
}

void TestPlatform::idle() {
    pollsSinceIdle_ = 0;
    // Runs before the queue is tested, so a step added here to an empty script is still delivered
    // in this same wait.
    if (onIdle) onIdle();
    mouse_.noteIdle();
    now += 0.001;
    if (!steps_.empty()) {
        // Copied, because pop_front() destroys the element that front() refers to.
        Step s = steps_.front();
        steps_.pop_front();
        deliver(s);
        idleAfterScript_ = 0;
        return;
    }
    // Waits count only while no key or mouse report is left to read. With a budget of 200, the
    // 201st such wait in a row after the last step throws.
    if (keys_.empty() && !mouse_.pending() && ++idleAfterScript_ > idleBudget) {
        ProgramEnd end;
        end.status = -1;
        end.scriptExhausted = true;
        end.message = "script exhausted";
        throw end;
    }
}

uint32_t TestPlatform::biosTicks() {
    countPoll();
    return static_cast<uint32_t>(std::floor(now * kTicksPerSecond));
}

void TestPlatform::waitTickChange() {
    uint32_t t = biosTicks();
    // Jumps just past the next tick boundary: from 0.0 the clock goes to about 0.0549. If rounding
    // still leaves the old tick number, the loop below nudges it over.
    now = (t + 1) / kTicksPerSecond + 1e-9;
    while (biosTicks() == t) now += 1e-6;
}

void TestPlatform::sleepUntil(double seconds) {
    // A time already past changes nothing, so the clock never runs backwards here. No script step
    // is delivered during a sleep.
    if (seconds > now) now = seconds;
}

void TestPlatform::sound(SoundKind kind, int effect) { sounds.push_back({kind, effect, now}); }

void TestPlatform::restart(std::string_view failedCopies) {
    ProgramEnd end;
    end.status = kExitRestartPending;
    end.restarted = true;
    end.failedCopies = std::string(failedCopies);
    throw end;
}

void TestPlatform::endProgram(int status, std::string_view message) {
    ProgramEnd end;
    end.status = status;
    end.message = std::string(message);
    throw end;
}

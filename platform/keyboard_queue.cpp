/*
 * Typed and pasted keys wait in one first-in, first-out queue, but only typed ones count against
 * the limit. push() and pop() both go by the key's pasted flag, which keeps typed_ in step with
 * the queue.
 */
#include "platform/keyboard_queue.h"

#include "codes/key_codes.h"

bool KeyboardQueue::push(KeyEvent key) {
    if (!key.pasted) {
        if (typed_ >= kTypedKeys) return false;
        ++typed_;
    }
    // Comes after the full check, so a dropped Ins leaves the Insert state alone.
    if (key.scan == scan::Ins && key.ch == 0) insert_ ^= shiftbit::Insert;
    keys_.push_back(key);
    return true;
}

bool KeyboardQueue::peek(KeyEvent& key) const {
    if (keys_.empty()) return false;
    key = keys_.front();
    return true;
}

bool KeyboardQueue::pop(KeyEvent& key) {
    if (!peek(key)) return false;
    keys_.pop_front();
    if (!key.pasted) --typed_;
    return true;
}

bool KeyboardQueue::repeatsLast(const KeyEvent& key) const {
    if (key.pasted || key.ch != 0 || keys_.empty()) return false;
    const KeyEvent& last = keys_.back();
    return !last.pasted && last.ch == 0 && last.scan == key.scan && last.shift == key.shift;
}

void KeyboardQueue::clear() {
    keys_.clear();
    typed_ = 0;
}

uint8_t KeyboardQueue::flags() const {
    uint8_t f = insert_;
    if (!keys_.empty()) f |= keys_.front().shift & (shiftbit::Shift | shiftbit::Ctrl | shiftbit::Alt);
    return f;
}

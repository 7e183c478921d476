// The BIOS keyboard buffer, shared by both platforms: it holds 16 typed keys
// as the PC's does, and a key pushed while it is full is dropped. The
// terminal takes keys from the terminal only while there is room, so that
// typed keys wait in the terminal's own buffer rather than being lost. Keys
// of a paste are kept whatever their number: a paste arrives whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

class KeyboardQueue {
public:
    static constexpr size_t kTypedKeys = 16;

    // Takes a key in; false when it was typed and the buffer was full, so
    // it was dropped. An Ins taken in flips the Insert state.
    bool push(KeyEvent key);

    bool peek(KeyEvent& key) const;
    bool pop(KeyEvent& key);
    bool empty() const { return keys_.empty(); }
    // Typed keys that can still be pushed.
    size_t room() const { return kTypedKeys - typed_; }
    // `key` is typed, has no character (a cursor, page, editing or function
    // key, or one with Alt) and is the key waiting last, typed too: what a
    // held key's repeat looks like.
    bool repeatsLast(const KeyEvent& key) const;

    // Drops every waiting key (the Insert state stays).
    void clear();

    // The BIOS shift flags: the Insert state in bit 7, and the shift keys
    // that came with the waiting key.
    uint8_t flags() const;

private:
    std::deque<KeyEvent> keys_;
    size_t typed_ = 0;   // waiting keys that were typed, not pasted
    uint8_t insert_ = 0;
};

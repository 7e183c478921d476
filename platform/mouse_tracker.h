// The mouse driver's state, fed by pointer events and read by polls.
// Quick clicks are never lost: a press stays visible to the next two polls
// before its release applies, and a release to one poll before the next press.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

class MouseTracker {
public:
    // Pointer events in 1-based screen cells. button: bit 0 left, 1 right, 2 middle.
    void press(uint16_t button, int row, int col);
    void release(uint16_t button, int row, int col);
    void move(int row, int col);

    // One driver poll.
    MouseReport poll();

    // The driver's pointer ranges, in virtual pixels (8 a cell).
    void setRange(bool vertical, int min, int max);

    // Called at every idle wait: events that no poll asked for since the
    // previous idle wait (the program read only the keyboard) are dropped.
    // True when a poll since then reported something new, which the program
    // has yet to act on.
    bool noteIdle();

    uint16_t buttonsDown() const { return latest_.buttons; }
    bool pending() const { return !events_.empty(); }

private:
    struct Event {
        enum Kind { Press, Release, Move } kind;
        uint16_t button;
        int x, y;
    };
    std::deque<Event> events_;
    MouseReport shown_;     // what polls report
    MouseReport latest_;    // the state after every event
    int hold_ = 0;          // polls for which the shown button state stays
    bool polledSinceIdle_ = false;
    bool newSinceIdle_ = false;     // a poll's report differed from the one before
    MouseReport lastPolled_;
    int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;

    Event clamp(Event e) const;
    MouseReport next();
    void push(Event e);
};

/*
 * Turns pointer events in cells into virtual pixels and gives them to polls at a pace that keeps
 * clicks visible. push() updates latest_ at once and queues the event; next() moves shown_ along
 * the queue, merging moves and stopping after a button change. poll() also notes whether the
 * report changed, which noteIdle() returns and resets.
 */
#include "platform/mouse_tracker.h"

#include <algorithm>

MouseTracker::Event MouseTracker::clamp(Event e) const {
    // std::clamp needs its upper bound no lower than its lower one; with a maximum below the
    // minimum, the position is pinned to the minimum.
    e.x = std::clamp(e.x, minX_, std::max(minX_, maxX_));
    e.y = std::clamp(e.y, minY_, std::max(minY_, maxY_));
    return e;
}

void MouseTracker::push(Event e) {
    e = clamp(e);
    switch (e.kind) {
    case Event::Press: latest_.buttons |= e.button; break;
    case Event::Release: latest_.buttons &= static_cast<uint16_t>(~e.button); break;
    case Event::Move: break;
    }
    latest_.x = e.x;
    latest_.y = e.y;
    events_.push_back(e);
}

void MouseTracker::press(uint16_t button, int row, int col) {
    // Cells count from 1 and pixels from 0: row 3, column 10 becomes x 72, y 16.
    push({Event::Press, button, (col - 1) * 8, (row - 1) * 8});
}

void MouseTracker::release(uint16_t button, int row, int col) {
    push({Event::Release, button, (col - 1) * 8, (row - 1) * 8});
}

void MouseTracker::move(int row, int col) {
    push({Event::Move, 0, (col - 1) * 8, (row - 1) * 8});
}

MouseReport MouseTracker::poll() {
    polledSinceIdle_ = true;
    const MouseReport r = next();
    if (r.buttons != lastPolled_.buttons || r.x != lastPolled_.x || r.y != lastPolled_.y) newSinceIdle_ = true;
    lastPolled_ = r;
    return r;
}

MouseReport MouseTracker::next() {
    if (hold_ > 0) {
        --hold_;
        // Moves still apply while a button state is held.
        while (!events_.empty() && events_.front().kind == Event::Move) {
            shown_.x = events_.front().x;
            shown_.y = events_.front().y;
            events_.pop_front();
        }
        return shown_;
    }
    while (!events_.empty()) {
        Event e = events_.front();
        events_.pop_front();
        shown_.x = e.x;
        shown_.y = e.y;
        if (e.kind == Event::Press) {
            shown_.buttons |= e.button;
            // This poll and the next both show the press. With a press and its release queued,
            // polls 1 and 2 report the button down and poll 3 reports it up.
            hold_ = 1;
            break;
        }
        if (e.kind == Event::Release) {
            shown_.buttons &= static_cast<uint16_t>(~e.button);
            break;
        }
    }
    return shown_;
}

void MouseTracker::setRange(bool vertical, int min, int max) {
    if (vertical) {
        minY_ = min;
        maxY_ = max;
    } else {
        minX_ = min;
        maxX_ = max;
    }
    latest_ = MouseReport{latest_.buttons, clamp({Event::Move, 0, latest_.x, latest_.y}).x,
                          clamp({Event::Move, 0, latest_.x, latest_.y}).y};
    shown_.x = std::clamp(shown_.x, minX_, std::max(minX_, maxX_));
    shown_.y = std::clamp(shown_.y, minY_, std::max(minY_, maxY_));
}

bool MouseTracker::noteIdle() {
    if (!polledSinceIdle_ && !events_.empty()) {
        events_.clear();
        // The dropped events may include a release, so the shown state jumps to the latest one;
        // otherwise the button would stay down.
        shown_ = latest_;
        hold_ = 0;
    }
    polledSinceIdle_ = false;
    const bool fresh = newSinceIdle_;
    newSinceIdle_ = false;
    return fresh;
}

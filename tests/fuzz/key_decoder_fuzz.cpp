// Arbitrary terminal bytes through the key decoder, fed in random pieces:
// decoding must end, hold nothing back once the wait has expired, and give
// the same events as the same bytes fed at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

struct Decoded {
    std::vector<InputEvent> events;
    bool heldBack = false;
};

// Appends to the list, so events from before and after the wait expires end up in one sequence. A
// decoder that kept producing events would never leave this loop.
void Drain(KeyDecoder& d, std::vector<InputEvent>& out) {
    InputEvent e;
    while (d.next(e)) out.push_back(e);
}

// Both decoders need the same table, or their events could not be compared. The sequences share
// their first bytes, so a cut can fall where the key is still undecided.
KeyDecoder Prepared(bool utf8) {
    KeyDecoder d(utf8);
    d.addSequence("\x1bOA", KeyEvent{0x48, 0, 0});
    d.addSequence("\x1b[2~", KeyEvent{0x52, 0, 0});
    d.addSequence("\x1b[1;5C", KeyEvent{0x74, 0, 4});
    return d;
}

bool Same(const InputEvent& a, const InputEvent& b) {
    return a.kind == b.kind && a.key.scan == b.key.scan && a.key.ch == b.key.ch && a.key.shift == b.key.shift &&
           a.button == b.button && a.row == b.row && a.col == b.col;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool utf8 = in.ConsumeBool();
    std::vector<std::string> pieces;
    std::string all;
    while (in.remaining_bytes() > 0) {
        // A piece may be empty, but every call uses up at least one input byte, so the loop ends.
        pieces.push_back(in.ConsumeRandomLengthString(in.remaining_bytes()));
        all += pieces.back();
    }

    KeyDecoder whole = Prepared(utf8);
    std::vector<InputEvent> expected;
    whole.feed(all);
    Drain(whole, expected);
    whole.expire();
    Drain(whole, expected);
    if (whole.waiting()) std::abort();

    KeyDecoder split = Prepared(utf8);
    std::vector<InputEvent> got;
    // The wait must not expire between pieces: ESC [ 1 ; followed by 5C has to give one key, as it
    // does when fed whole.
    for (const std::string& p : pieces) {
        split.feed(p);
        Drain(split, got);
    }
    split.expire();
    Drain(split, got);
    if (split.waiting()) std::abort();

    // Equal lengths keep the index below within both lists.
    if (got.size() != expected.size()) std::abort();
    for (size_t i = 0; i < got.size(); ++i)
        if (!Same(got[i], expected[i])) std::abort();
    return 0;
}

// The set-up most tests share: a temporary folder as drive C:, a scripted
// platform on it, and the library attached to that platform.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "services/library_state.h"
#include "tests/support/test_platform.h"

// Host: TestPlatform or a test's own subclass of it; the arguments after the
// drive's folder go to its constructor.
template <class Host = TestPlatform>
struct TestMachine {
    TempDir tmp;
    Host host;

    template <class... Args>
    explicit TestMachine(Args&&... args) : host(tmp.path(), std::forward<Args>(args)...) {
        AttachLibrary(host);
    }
};

// Runs `body`: nothing when it returns, the program's end when it ends the
// program. Running out of script fails the test: the code still waited for
// input.
template <class Body>
std::optional<ProgramEnd> RunToEnd(Body&& body) {
    try {
        body();
    } catch (const ProgramEnd& end) {
        EXPECT_FALSE(end.scriptExhausted) << "still waiting for input when the script ran out";
        return end;
    }
    return std::nullopt;
}

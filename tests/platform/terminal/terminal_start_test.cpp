// A start-up call that fails while the terminal platform takes the terminal
// over: the start fails with a message naming it, and the terminal keeps
// the modes it had.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/drive/fat_image.h"
#include "platform/terminal/terminal_platform.h"
#include "tests/platform/terminal/pty_child.h"
#include "tests/support/temp_dir.h"

namespace {

// err is the errno value the chosen call is made to fail with; message is the part of the error
// text that must appear, with the system's wording of err in brackets.
struct Failing {
    const char* name;
    TerminalCall call;
    int err;
    const char* message;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's bytes.
void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }

class StartFails : public ::testing::TestWithParam<Failing> {};

TEST_P(StartFails, WithAMessageAndTheTerminalAsItWas) {
    const Failing& f = GetParam();
    TempDir drive;
    const pty_child::Result r = pty_child::Run([&](std::string& report) {
        std::string error;
        // The last argument injects the fault: it answers f.err for the call under test and 0,
        // meaning no fault, for the others.
        auto platform = TerminalPlatform::open(drive.path(), drive.path(), error, nullptr,
                                               [&](TerminalCall c) { return c == f.call ? f.err : 0; });
        // A start that succeeds ends with 1, which the status check below reports as the missing
        // failure.
        if (platform) return 1;
        report = error;
        return 0;
    });
    ASSERT_EQ(r.status, 0) << "the start did not fail";
    EXPECT_NE(r.report.find(f.message), std::string::npos) << r.report;
    EXPECT_TRUE(pty_child::SameModes(r.before, r.after)) << "the terminal's modes changed";

    // The same start with no fault takes the terminal over.
    const pty_child::Result ok = pty_child::Run([&](std::string&) {
        // Shows that the failure above came from the injected error and not from the
        // pseudo-terminal or the temporary directory.
        std::string error;
        return TerminalPlatform::open(drive.path(), drive.path(), error) ? 0 : 1;
    });
    EXPECT_EQ(ok.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StartFails,
    ::testing::Values(Failing{"RawMode", TerminalCall::RawMode, EIO, "cannot set the terminal's modes (Input/output error)"},
                      Failing{"InputDescriptor", TerminalCall::InputDescriptor, EMFILE,
                              "cannot open the terminal (Too many open files)"},
                      Failing{"SignalStack", TerminalCall::SignalStack, ENOMEM,
                              "cannot take the terminal over (sigaltstack: Cannot allocate memory)"},
                      Failing{"Signals", TerminalCall::Signals, EINVAL,
                              "cannot take the terminal over (sigaction: Invalid argument)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

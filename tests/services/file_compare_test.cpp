// Comparing two files on the drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/file_compare.h"
#include "services/library_state.h"
#include "tests/support/test_machine.h"

// Each pair is compared on a drive of its own, with CR LF and 0x1A bytes counting like any others.
TEST(CompareFiles, BytesDecideAndMissingFilesAreAlike) {
    const std::string big(40000, 'x');   // more than one read's worth
    struct Case {
        const char* what;
        const char* a;   // nullptr: missing
        const char* b;
        Sameness result;
    } cases[] = {
        {"equal", "A\r\n", "A\r\n", Sameness::Same},
        {"same length, other bytes", "A\r\n", "B\r\n", Sameness::Different},
        {"one longer", "A\r\n", "A\r\n\x1A", Sameness::Different},
        {"both missing", nullptr, nullptr, Sameness::Same},
        {"one missing", "A", nullptr, Sameness::Different},
        {"empty and missing", "", nullptr, Sameness::Different},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine per row starts with an empty drive, so a null pointer really does mean a
        // missing file.
        TestMachine<> m;
        if (c.a) m.tmp.write("A.TXT", c.a);
        if (c.b) m.tmp.write("b.txt", c.b);
        EXPECT_EQ(CompareFiles("a.txt", "B.TXT"), c.result);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(CompareFiles("B.TXT", "a.txt"), c.result);
    }
    TestMachine<> m;
    m.tmp.write("A", big);
    // Only the last byte, at index 39999, differs, so a comparison that stopped after its first
    // read would wrongly say Same.
    m.tmp.write("B", big.substr(0, big.size() - 1) + "y");
    m.tmp.write("C", big);
    EXPECT_EQ(CompareFiles("A", "B"), Sameness::Different);
    EXPECT_EQ(CompareFiles("A", "C"), Sameness::Same);
    // A folder where a file should be cannot be read.
    std::filesystem::create_directory(m.tmp.path() / "D");
    EXPECT_EQ(CompareFiles("A", "D"), Sameness::Unreadable);
    // Unreadable has to come with a reason in LastError.
    EXPECT_NE(LastError(), 0);
}

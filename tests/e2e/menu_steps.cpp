/*
 * Sends keys through the Add and Edit dialogs and waits for the screen after each step, so that a
 * key goes out only once the dialog meant to take it is showing. Adding ends by calling the shared
 * save step, while opening Edit stops in the batch file's editor and leaves saving to the caller.
 */
#include "tests/e2e/menu_steps.h"

#include <gtest/gtest.h>

namespace e2e {

void AddByKeys(TmuxSession& s, const std::string& title, int n) {
    const std::string number = std::to_string(n);
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    EXPECT_TRUE(s.waitForRow(14, "Configuration # :  " + number));
    s.type(title);
    EXPECT_TRUE(s.waitForText(title)) << s.dump();
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("FILE=B_AUTO" + number + ".bat")) << s.dump();
    EXPECT_TRUE(s.waitForText("REM  Autoexec.bat :  " + number + " - " + title));
    SaveBothByKeys(s, n, "ADD CONFIGURATION");
}

void OpenEditByKeys(TmuxSession& s, const std::string& title, int n, const std::string& more) {
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"e", "Enter"});
    ASSERT_TRUE(s.waitForText(title)) << s.dump();
    // The list starts on its first entry, so n - 1 Downs reach entry n: two for n = 3.
    for (int i = 1; i < n; ++i) s.keys({"Down"});
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("[ EDIT CONFIGURATION ]")) << s.dump();
    if (!more.empty()) {
        s.keys({"End"});
        s.type(more);
    }
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("FILE=B_AUTO" + std::to_string(n) + ".bat")) << s.dump();
}

void SaveBothByKeys(TmuxSession& s, int n, const std::string& dialog) {
    s.keys({"F1"});
    ASSERT_TRUE(s.waitForText("FILE=B_conf" + std::to_string(n) + ".sys")) << s.dump();
    s.keys({"F1"});
    // Index 4 is row 5, where the heading stands while the dialog or its editors are open.
    ASSERT_TRUE(s.waitUntil([&] { return s.screen()[4].find(dialog) == std::string::npos; })) << s.dump();
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
}

}  // namespace e2e

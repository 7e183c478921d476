// The whole road in a real terminal: add a configuration, edit it, select it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/menu_steps.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/catalog_record.h"

namespace {

using e2e::TmuxSession;

TEST(AddEditSelect, NewConfigurationBecomesTheRootFiles) {
    TempDir drive;
    const std::string autoexec = "@ECHO OFF\r\nPROMPT $P$G\r\n";
    const std::string configSys = "FILES=30\r\n";
    drive.write("AUTOEXEC.BAT", autoexec);
    drive.write("CONFIG.SYS", configSys);
    TmuxSession::Options options;
    options.drive = drive.path();
    options.env = {{"BOOTDECK_RESTART", "echo restarted > restart.marker"}};
    TmuxSession s(options);

    // Add: a title, then F1 in both editors.
    ASSERT_NO_FATAL_FAILURE(e2e::AddByKeys(s, "Road test", 2));
    EXPECT_EQ(drive.read("B_CONFIG.DAT").substr(42, 40), Padded("Road test"));
    const std::string added = drive.read("B_AUTO2.bat");
    EXPECT_EQ(added.rfind("@ECHO OFF\r\nREM  Autoexec.bat :  2 - " + Padded("Road test") + "\r\nREM ****", 0), 0u)
        << added;

    // Edit: pick it, extend the title, save both files again.
    ASSERT_NO_FATAL_FAILURE(e2e::OpenEditByKeys(s, "Road test", 2, " v2"));
    ASSERT_NO_FATAL_FAILURE(e2e::SaveBothByKeys(s, 2, "EDIT CONFIGURATION"));
    EXPECT_EQ(drive.read("B_CONFIG.DAT").substr(42, 40), Padded("Road test v2"));

    // Select it: the restart command runs.
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForText("Road test v2")) << s.dump();
    s.keys({"Down", "Enter"});
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    EXPECT_TRUE(drive.exists("restart.marker"));

    const std::string batch = drive.read("B_AUTO2.bat");
    const std::string driver = drive.read("B_conf2.sys");
    EXPECT_EQ(batch, added);
    EXPECT_EQ(driver.rfind("\r\nREM   Config.sys :  2 - " + Padded("Road test") + "\r\nFILES=30\r\n", 0), 0u)
        << driver;
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), batch);
    EXPECT_EQ(drive.read("CONFIG.SYS"), driver);
}

}  // namespace

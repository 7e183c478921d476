/*
 * Checks the text SizeRequest gives for windows smaller than the program needs, wrapped to the
 * given columns and rows. Joined turns the lines into one string, so each table row states both
 * the words and the places where they break.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_platform.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : "|") + l;
    return s;
}

}  // namespace

TEST(SizeRequest, WrapsSoTheSizeItHasIsNeverCut) {
    const struct {
        int cols, rows;
        std::string lines;   // rows joined by '|'
    } cases[] = {
        {80, 24, "BOOT-DECK needs at least 80 x 25 (now 80 x 24): please enlarge the window"},
        {40, 24, "BOOT-DECK needs at least 80 x 25|(now 40 x 24): please enlarge the|window"},
        {14, 30, "BOOT-DECK|needs at|least 80 x 25|(now 14 x|30): please|enlarge the|window"},
        {8, 30, "BOOT-DE|CK|needs|at|least|80 x 25|(now 8|x 30):|please|enlarge|the|window"},
        {40, 2, "BOOT-DECK needs at least 80 x 25|(now 40 x 2): please enlarge the window"},
        {40, 1, "now 40 x 1, need 80 x 25"},
        {12, 2, "now 12 x 2,|need"},   // the size first: what does not fit is left out
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = SizeRequest(c.cols, c.rows);
        EXPECT_EQ(Joined(lines), c.lines) << c.cols << " x " << c.rows;
        EXPECT_LE(lines.size(), static_cast<size_t>(c.rows));
        // Strictly less leaves the last column free: "(now 40 x 24): please enlarge the window" is
        // 40 characters long, so 40 columns push its last word down.
        for (const auto& l : lines) EXPECT_LT(l.size(), static_cast<size_t>(c.cols)) << l;
    }
}

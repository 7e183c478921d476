// The name a mistyped command or option most likely meant.
#include <gtest/gtest.h>

#include "cli/closest_name.h"

TEST(ClosestName, NamesTheNearestOrNone) {
    const std::vector<std::string> commands = {"list", "current", "show", "select", "set", "save-current",
                                               "remove", "rename", "move", "diff", "drop-kept", "edit"};
    const std::pair<const char*, const char*> cases[] = {
        {"slect", "select"},       // a letter left out
        {"selcet", "select"},      // two swapped
        {"seelct", "select"},
        {"lsit", "list"},
        {"sel", "select"},         // the only one it begins
        {"re", ""},                // remove and rename: two
        {"s", ""},
        {"frobnicate", ""},
        {"dif", "diff"},
        {"sow", "show"},           // show, not set or move: a letter left out is nearer
        {"mvoe", "move"},
        {"rmove", ""},             // remove and move, each a letter away
        {"remvoe", "remove"},
        {"", ""},
    };
    for (const auto& [word, meant] : cases) EXPECT_EQ(ClosestName(word, commands), meant) << word;
}

// Add and Edit driven by keys in the terminal, as several tests need them.
// A step that fails stops with a fatal failure: call it inside
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <string>

#include "tests/e2e/tmux_session.h"

namespace e2e {

// From the main menu: adds configuration n under `title`, saves both files
// as their templates give them, and comes back to the menu.
void AddByKeys(TmuxSession& s, const std::string& title, int n);

// From the main menu: opens Edit on the nth configuration (listed under
// `title`), types `more` at the end of its title and ends in the batch file's
// editor.
void OpenEditByKeys(TmuxSession& s, const std::string& title, int n, const std::string& more = "");

// In the batch file's editor of configuration n: F1 in both editors, then
// back at the menu. `dialog` is the dialog's heading ("ADD CONFIGURATION").
void SaveBothByKeys(TmuxSession& s, int n, const std::string& dialog);

}  // namespace e2e

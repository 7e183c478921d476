// Ending the program.
#pragma once

#include <string_view>

#include "codes/exit_status.h"

// Restores the terminal, prints `message` (when not empty) and exits with
// `status`.
[[noreturn]] void EndProgram(int status, std::string_view message = {});

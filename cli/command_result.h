// What a command of the command line ends with: it runs once on the drive
// the library is attached to, and nothing is drawn.
#pragma once

#include <string>

struct CommandResult {
    int status = 0;          // codes/exit_status.h
    std::string out;         // standard output
    std::string err;         // standard error: "boot-deck: " lines
    bool restart = false;    // select --restart: restart once the output is out
    bool needsDriveAlone = false;   // run it again holding the drive alone (a change is half done)
};

// What a command of the command line ends with: it runs once on the drive
// the library is attached to, and nothing is drawn.
#pragma once

#include <functional>
#include <string>

struct CommandResult {
    int status = 0;          // codes/exit_status.h
    std::string out;         // standard output
    std::string err;         // standard error: "boot-deck: " lines
    bool restart = false;    // select --restart: restart once the output is out
    bool needsDriveAlone = false;   // run it again holding the drive alone (a change is half done)
    // A command that lets the drive go for a while (edit, while the editor
    // runs): `offDrive` runs with no drive held and false ends the command
    // with this result; else `again` runs holding the drive alone, and its
    // result is the command's.
    std::function<bool(CommandResult&)> offDrive;
    std::function<CommandResult()> again;
};

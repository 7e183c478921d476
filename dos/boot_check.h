// What would keep a pair of start-up files from booting as meant, choice by
// choice as DOS carries a menu out (INCLUDEs and common blocks in place),
// and line by line as the batch file runs with CONFIG set for that choice.
// A finding is a fault when DOS or its shell stops or prints an error for
// it, and a note when it boots silently but not as meant (or a part was not
// checked). The drive is asked through a probe, so the rules are pure.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DriveProbe {
    // A regular file, and a folder, at a DOS path on drive C: ("C:\DOS\X.SYS",
    // "\UTIL"), names matched as DOS matches them.
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&)> folderExists;
};

struct Finding {
    std::string file;        // the file's name as the report gives it
    int line = 0;            // 1-based; 0 for the file as a whole
    std::string message;
    bool note = false;       // boots, but not as meant (or: not checked); else a fault
};

// One of the pair: its name in the report, its lines as DOS reads them, and
// the line its 1Ah end mark stands on when text follows it (0: none).
struct StartupFile {
    std::string name;
    std::vector<std::string> lines;
    int textAfterMark = 0;
};

// Which system reads the driver file: DOS 6 (CONFIG.SYS, [blocks]) or
// FreeDOS (FDCONFIG.SYS, choice digits, its own directives).
enum class DosDialect { Dos6, Freedos };

// The driver file's findings first, then the batch file's, each in line
// order, each once.
std::vector<Finding> CheckPair(const StartupFile& driver, const StartupFile& batch, const DriveProbe& probe,
                               DosDialect dialect = DosDialect::Dos6);

// Faults, notes aside.
bool HasFaults(const std::vector<Finding>& findings);

// The line a 1Ah end mark stands on, when anything but blanks and line ends
// follows it (DOS reads nothing after the mark); 0 otherwise.
int TextAfterEndMark(std::string_view bytes);

// What would keep a configuration from booting as meant: the programs and
// drivers its two files name that are not on the drive, PATH folders that
// do not exist, memory lines DOS cannot carry out, directives DOS 6 does not
// know, batch lines longer than DOS reads, repeated FILES= and BUFFERS=.
// The drive is asked through a probe, so the rules are pure.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct DriveProbe {
    // A regular file, and a folder, at a DOS path on drive C: ("C:\DOS\X.SYS",
    // "\UTIL"), names matched as DOS matches them.
    std::function<bool(const std::string&)> fileExists;
    std::function<bool(const std::string&)> folderExists;
};

struct Finding {
    std::string file;        // the file's name as the report gives it
    int line = 0;            // 1-based
    std::string message;
    bool note = false;       // a remark (a path on another drive: not checked), not a fault
};

// Which system reads the driver file: DOS 6 (CONFIG.SYS, [blocks]) or
// FreeDOS (FDCONFIG.SYS, choice digits, its own directives).
enum class DosDialect { Dos6, Freedos };

// A CONFIG.SYS: a menu one is checked choice by choice (each finding once).
std::vector<Finding> CheckDriverFile(const std::string& file, const std::vector<std::string>& lines,
                                     const DriveProbe& probe, DosDialect dialect = DosDialect::Dos6);
std::vector<Finding> CheckBatchFile(const std::string& file, const std::vector<std::string>& lines,
                                    const DriveProbe& probe);

// Faults, notes aside.
bool HasFaults(const std::vector<Finding>& findings);

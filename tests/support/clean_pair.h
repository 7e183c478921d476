// A clean set-up for the boot check: a driver file and a batch file, and
// the files of the drive they name, so that each test can plant one fault.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kDriveFiles = {"DOS/HIMEM.SYS", "DOS/EMM386.EXE", "DOS/ANSI.SYS",
                                                     "DOS/SHARE.EXE", "DOS/MOUSE.COM",  "COMMAND.COM",
                                                     "UTIL/GO.BAT",   "UTIL/X.EXE"};
inline const std::vector<std::string> kCleanConfig = {
    "DEVICE=C:\\DOS\\HIMEM.SYS",      "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=HIGH,UMB",
    "DEVICEHIGH /L:1,12048 =C:\\DOS\\ANSI.SYS", "FILES=30",                "BUFFERS=20",
    "SHELL=C:\\COMMAND.COM C:\\ /P",  "INSTALL=c:\\dos\\share.exe",       "; a comment",
    "REM a remark",                   ""};
inline const std::vector<std::string> kCleanAutoexec = {
    "@ECHO OFF", "PATH C:\\DOS;C:\\UTIL;Z:\\", "LH /L:1 C:\\DOS\\MOUSE", "CALL \\UTIL\\GO",
    "IF EXIST C:\\UTIL\\X.EXE C:\\UTIL\\X.EXE /Q", "SET PATH=%PATH%;\\DOS", "ECHO C:\\NOT\\RUN.EXE", "GOTO END", ":END"};

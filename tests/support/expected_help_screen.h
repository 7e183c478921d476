// The help screen as the user must see it: rows 3 to 23 from column 2.
#pragma once

namespace expected {

// Element i belongs on screen row i + 3, so the 21 strings end on row 23; adding or removing one
// shifts the rows after it. The text is compared as it stands, which makes double blanks, trailing
// blanks, odd spellings and the repeated "be" part of the expected result, not something to tidy
// here alone. Starting in column 2, a string has 79 columns before it would run into the next row.
// Being inline, the array can be included from several test sources without clashing definitions.
inline const char* const kHelp[] = {
    "The purpose of BOOT-DECK is to maintain multiple system configurations..",
    "You may create as many as 50  different configurations to select from...",
    "The configuration files are kept in the root  directory but the  program ",
    "itself may be stored in any directory you choose....",
    "When you ADD a configuration you are asked for a  TITLE. The title  is a 40",
    "character description you enter which tells YOU what the configuration does.",
    "The DEFAULT CONFIGURATION is the configuration you were using when you first",
    "ran this program.  After you enter the title for a configuration you will be",
    "be passed to a full screen  editor to enter the configuration.  Rather than ",
    "force  you to retype  everything  each time , the default  configuration is ",
    "loaded into the test editor for  you to edit out what  you dont want or add ",
    "new commands to your configuration.  First you are given  the  AUTOEXEC.BAT ",
    "file to edit  and then the  CONFIG.SYS file.  After editing each file press",
    "F1 to save the new configuration.If you fail to save either of the 2 files ",
    "the operation is aborted. You may abort any operation by pressing ESC !!!",
    "TEXT EDITOR COMMANDS : [UP/DOWN-CURSOR KEYS] - Up/Down one line",
    "                       [PAGEUP-PAGEDOWN]     - Up/Down one page",
    "                       [HOME-END]            - Beginning / End of line",
    "[CNTRL-N] - Insert line  [CNTRL-T] Delete word  [CNTRL-Y] Delete Line",
    "[CNTRL-HOME] -First line [CNTRL-END] Last line",
    "[ESC] - Exit without saving file - [F1] - Save file and exit ",
};

}  // namespace expected

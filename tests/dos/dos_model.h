// What DOS carries out for a start-up menu choice, written from the rules
// of each dialect alone and kept simple (small inputs only), as the oracle
// that the menu reader, the import and the export are compared with.
#pragma once

#include <string>
#include <vector>

namespace model {

using Lines = std::vector<std::string>;

// DOS 6: the lines carried out when `block` is chosen, top to bottom: the
// menu block's NUMLOCK first (it acts while the menu shows), then every line
// above the first header, of every [COMMON] block and of the chosen block
// where it stands, INCLUDE=X replaced by X's lines (a missing X: nothing);
// menu lines never. Block names compare without letter case.
Lines Dos6Carried(const Lines& file, const std::string& block);

// DOS 6: the block names offered, in the order the menu shows them
// (submenus where they stand; items naming a missing block left out).
Lines Dos6Choices(const Lines& file);

// FreeDOS: the lines carried out for choice `digit`: every line that is no
// menu line, a line "DIGITS?REST" as REST and only when DIGITS holds the
// digit.
Lines FreeDosCarried(const Lines& file, char digit);

// FreeDOS: the digits that can be chosen (1 to 9, then 0), each named by a
// line's prefix or by a MENU line.
std::string FreeDosChoices(const Lines& file);

// A batch file run from its first line with CONFIG set to `config`, as
// COMMAND.COM would: the lines it carries out, in order (labels and GOTOs
// left out, IF lines only when their condition on CONFIG holds). Only
// GOTO LABEL, GOTO %CONFIG% and IF [NOT] "%CONFIG%"=="X" steer; other IF
// lines are taken as true. Stops after `limit` lines (a loop).
Lines BatchRun(const Lines& batch, const std::string& config, size_t limit = 1000);

}  // namespace model

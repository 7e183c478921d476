// What DOS 6 carries out for a start-up menu choice and what COMMAND.COM
// runs of a batch file, written from the rules alone and kept simple (small
// inputs only), as the oracle the menu reader, the import and the export
// are compared with.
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

// A batch file run from its first line with CONFIG set to `config`, as
// COMMAND.COM would: the lines it carries out, in order (labels and GOTOs
// left out, IF lines only when their condition on CONFIG holds). Only
// GOTO LABEL, GOTO %CONFIG% and IF [NOT] "%CONFIG%"=="X" steer; other IF
// lines are taken as true. Stops after `limit` lines (a loop).
Lines BatchRun(const Lines& batch, const std::string& config, size_t limit = 1000);

}  // namespace model

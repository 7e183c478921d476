// The batch labels a menu export renames so that each configuration's
// section keeps its own: the notes it writes at the top of the section
// ("@REM BOOT-DECK labels NEW=OLD,OLD2"), and their undoing on import.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Each new name with the names it replaced, in the order they stood.
using LabelRenames = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The notes of `renames`, in lines of at most 127 characters.
void AppendRenameNotes(const LabelRenames& renames, std::vector<std::string>& out);

// Drops the notes at the top of a section and gives each renamed label and
// GOTO target back the name it had.
void UndoRenames(std::vector<std::string>& lines);

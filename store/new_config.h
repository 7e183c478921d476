// The files of a new configuration, as Add prepares and records them.
#pragma once

#include <string>
#include <vector>

#include "services/types.h"
#include "store/catalog.h"

// The templates fill elements up to this one; element 150 stays empty.
constexpr int kTemplateLast = 149;

// n as the title dialog and the header lines write it: decimal after one
// blank.
std::string NumberText(int n);

// The fixed first lines of new configuration n's files, from element 0 on;
// `title` is its 40-character title.
std::vector<std::string> BatchTemplateHead(int n, const std::string& title);
std::vector<std::string> DriverTemplateHead(int n, const std::string& title);

// A fresh array of elements 0 to 150 with `head` from element 0 on.
LineArray TemplateLines(const std::vector<std::string>& head);

// The bytes of a configuration file of exactly these lines: each line and
// CR LF, then a 1Ah byte (as WriteLineArray writes them).
std::string FileBytes(const std::vector<std::string>& lines);
// The bytes of a configuration file of `head` and then `body`, as F1 saves
// them: up to the last line in use and one empty line after it.
std::string ConfigFileBytes(const std::vector<std::string>& head, const std::vector<std::string>& body);

// How many of `lines` count against a file's room of `room` lines: empty
// lines at the end beyond the room do not, as the editor would not save
// them.
size_t CountedLines(const std::vector<std::string>& lines, size_t room);

// Writes new configuration n's two files with these bytes and records it
// (catalog.count is n). Nothing is written unless all three files can be
// replaced; a failed write takes the files away again and the count goes
// back. False with the reason in `fault`.
bool WriteNewConfiguration(ConfigCatalog& catalog, int n, const std::string& batchBytes,
                           const std::string& driverBytes, std::string& fault);

// After both files of new configuration n were written (catalog.count is
// n): records it. If either file is missing, or the record cannot be written,
// its files are taken away and the count goes back; false then.
bool RecordNewConfiguration(ConfigCatalog& catalog, int n);
// Gives number n back after a failed write: both its files are taken away
// and the count goes back.
void AbandonNewConfiguration(ConfigCatalog& catalog, int n);

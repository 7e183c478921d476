// What the command-line commands share: refusals, the catalogue as they read
// and write it, titles as given on the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <optional>
#include <vector>

#include "cli/command_result.h"
#include "cli/command_table.h"
#include "store/catalog.h"
#include "store/change_set.h"
#include "store/config_files.h"
#include "store/host_text.h"
#include "store/install.h"
#include "store/kept_pairs.h"

// How a command's host files are read: --charset NAME, --cp437 (its short
// form for code page 437), else UTF-8.
HostEncoding EncodingOf(const CommandArgs& args);
// The rule of the two: one of them at most, and a charset iconv knows.
std::string EncodingRule(const CommandArgs& args);
// The options themselves, for the entries of the commands that read host files.
inline const OptionSpec kCharsetOption{"--charset", OptionKind::Value};
inline const OptionSpec kCp437Option{"--cp437", OptionKind::Flag};

// A one-line reason on standard error, status 1.
CommandResult Refuse(CommandResult& r, const std::string& reason);
std::string CatalogFileFault(const char* action);

// The title as UTF-8 without its trailing blanks.
std::string ShownTitle(const ConfigRecord& rec);

// The catalogue as the commands see it before anything is written: a drive
// without one shows what a first run would create.
struct CatalogView {
    ConfigCatalog catalog;
    bool firstRun = false;
};
bool ViewCatalog(CatalogView& view, CommandResult& r);
// The catalogue for a command that writes: the first run's creation included.
bool LoadForWriting(ConfigCatalog& catalog, CommandResult& r);
// `given`: the number as the command line gave it, for the message.
bool KnownNumber(const ConfigCatalog& catalog, long n, CommandResult& r, const std::string& given = {});
// The configurations installed now (list's '*'): their two files equal the
// root pair (`rootOf`: each one's, as InstalledConfigurations takes it);
// before a first run, configuration 1 when there is a root file.
bool InstalledNow(const CatalogView& view, std::vector<int>& installed, CommandResult& r,
                  const std::function<bool(int, RootPair&)>& rootOf = {});

// A title as given on the command line, in code page 437 without its
// trailing blanks. Refused: not code page 437, control characters.
bool TitleBytes(const std::string& given, std::string& title, CommandResult& r);
// The same with the rules of a configuration's title: 1 to 40 characters.
bool NewTitle(const std::string& given, std::string& title, CommandResult& r);

// Makes the change and says `done` on standard output; a change refused
// before anything was written is a refusal, one stopped half way ends
// with kExitChangePending.
CommandResult Conclude(CommandResult& r, const ChangeSet& changes, const std::string& done);

// Says how an all-or-nothing install of `what` ended: a refusal (status 1),
// one stopped between the root files (kExitChangePending), or what was kept and
// replaced. True when it was installed.
bool ReportInstall(CommandResult& r, const WholeInstall& done, const std::string& what);

// The kept pair numbered k; without k, the only one.
bool ChosenKeptPair(std::optional<long> k, KeptPair& pair, CommandResult& r);

// The lines of a host text file in code page 437 (store/host_text.h).
bool HostLines(const std::string& path, HostEncoding encoding, std::vector<std::string>& lines, CommandResult& r);

// A start-up file of the drive as DOS carries it out (the host's rule: an
// LF alone ends a line too). A missing file has no lines (`missing` then).
// `bytes`, when given, receives the file's bytes.
bool DriveTextLines(const std::string& name, std::vector<std::string>& lines, bool& missing, CommandResult& r,
                    std::string* bytes = nullptr);

// A JSON string of UTF-8 text, control characters escaped.
void AppendJsonString(std::string& out, const std::string& utf8);

/*
 * Turns the outcomes of the catalogue, title, install and kept-pair code into the status and text
 * of a CommandResult. The bool helpers share one contract: on false the reason already stands in
 * the result, so the caller just returns it. ViewCatalog fills a catalogue for reading, with a
 * flag that InstalledNow obeys, while LoadForWriting is for commands about to change the drive.
 * Conclude makes a change itself and ReportInstall words an install already tried; both keep a
 * refusal apart from a change left half done.
 */
#include "cli/command_support.h"

#include <algorithm>
#include <cstdio>

#include "codes/exit_status.h"
#include "dos/dos_text.h"
#include "services/charset.h"
#include "services/cp437_text.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/drive_text.h"

HostEncoding EncodingOf(const CommandArgs& args) {
    return args.given("--cp437") ? HostEncoding::Cp437 : EncodingNamed(args.value("--charset").value_or(""));
}

std::string EncodingRule(const CommandArgs& args) {
    if (args.given("--cp437") && args.given("--charset")) return "give --charset NAME or --cp437, not both";
    const std::string name = args.value("--charset").value_or("");
    if (args.given("--charset") && !CharsetKnown(name))
        return "--charset: '" + name + "' is no character set this system converts (iconv -l lists them)";
    return "";
}

CommandResult Refuse(CommandResult& r, const std::string& reason) {
    // The reason is added to err, so notes written there earlier stay. What comes back is a copy
    // of r: callers may return it directly, or ignore it and return r.
    r.status = kExitRefused;
    r.err += "boot-deck: " + reason + "\n";
    return r;
}

std::string CatalogFileFault(const char* action) {
    return std::string("cannot ") + action + " the catalogue " + kCatalogFile;
}

std::string ShownTitle(const ConfigRecord& rec) { return Cp437ToUtf8(std::string(TrimTrailingSpaces(rec.titleText()))); }

bool ViewCatalog(CatalogView& view, CommandResult& r) {
    if (!ReadCatalog(view.catalog)) {
        Refuse(r, CatalogFileFault("read"));
        return false;
    }
    // An empty catalogue counts as none yet: the first-run one is built in the view, and firstRun
    // tells callers that configuration 1 stands for the root files.
    if (view.catalog.count == 0) {
        FirstRunCatalog(view.catalog);
        view.firstRun = true;
    }
    return true;
}

bool LoadForWriting(ConfigCatalog& catalog, CommandResult& r) {
    if (LoadCatalog(catalog)) return true;
    Refuse(r, CatalogFileFault("write"));
    return false;
}

bool KnownNumber(const ConfigCatalog& catalog, long n, CommandResult& r, const std::string& given) {
    // True also means that n fits an int and is a valid index into slots, which callers rely on
    // when they cast it.
    if (n >= 1 && n <= catalog.count) return true;
    Refuse(r, "no configuration " + (given.empty() ? std::to_string(n) : given) + " (there are " +
                  std::to_string(catalog.count) + ")");
    return false;
}

bool InstalledNow(const CatalogView& view, std::vector<int>& installed, CommandResult& r,
                  const std::function<bool(int, RootPair&)>& rootOf) {
    installed.clear();
    if (view.firstRun) {
        // Configuration 1 would be the root pair itself, when there is one.
        const bool roots = FileExists(kRootBatchFile) || FileExists(kRootDriverFile);
        if (LastError()) {
            Refuse(r, "cannot look for the root files: " + ErrorText(LastError()));
            return false;
        }
        if (roots) installed = {1};
        return true;
    }
    // The return value is the number of the configuration that could not be compared; 0 can mean
    // success because configurations count from 1.
    if (const int unreadable = InstalledConfigurations(view.catalog, installed, rootOf)) {
        Refuse(r, "cannot compare configuration " + std::to_string(unreadable) +
                      "'s files with the root files: " + ErrorText(LastError()));
        return false;
    }
    return true;
}

bool TitleBytes(const std::string& given, std::string& title, CommandResult& r) {
    // "the title, column C" of byte `at`, columns counting characters.
    auto column = [&](size_t at) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters. For "éx" with at = 2, the bytes C3 A9 hold one lead byte, and the column is
        // 1 + 1 = 2.
        const auto lead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
        return "the title, column " + std::to_string(std::count_if(given.begin(), given.begin() + static_cast<long>(at), lead) + 1);
    };
    size_t badAt = 0;
    if (!Utf8ToCp437(given, title, badAt)) {
        const size_t len = Utf8Length(given, badAt);
        Refuse(r, column(badAt) + (len == 0 ? ": not UTF-8"
                                            : ": '" + given.substr(badAt, len) + "' is a character that code page 437 lacks"));
        return false;
    }
    const auto control = std::find_if(title.begin(), title.end(),
                                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // The bytes of a longer UTF-8 sequence are all 0x80 or above, so the search for this byte in
    // `given` cannot land inside another character. A tab, for one, is reported as U+0009.
    if (control != title.end()) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(static_cast<unsigned char>(*control)));
        // Code page 437 keeps ASCII as it is: the byte's place is the character's.
        Refuse(r, column(given.find(*control)) + ": a control character (" + code + ")");
        return false;
    }
    title = TrimTrailingSpaces(title);
    return true;
}

bool NewTitle(const std::string& given, std::string& title, CommandResult& r) {
    if (!TitleBytes(given, title, r)) return false;
    // TitleBytes has cut the trailing blanks, so a title of blanks alone arrives here empty and
    // npos covers it. The size tested next is in characters, as code page 437 takes one byte for
    // each.
    if (title.find_first_not_of(' ') == std::string::npos) {
        Refuse(r, "the title is empty");
        return false;
    }
    if (title.size() > static_cast<size_t>(kTitleLength)) {
        Refuse(r, "the title has " + std::to_string(title.size()) + " characters; at most " +
                      std::to_string(kTitleLength));
        return false;
    }
    return true;
}

void AppendJsonString(std::string& out, const std::string& utf8) {
    out += '"';
    for (char c : utf8) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative, count as
        // below 0x20 and be escaped instead of copied.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", b);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

CommandResult Conclude(CommandResult& r, const ChangeSet& changes, const std::string& done) {
    const ChangeResult made = ApplyChanges(changes);
    // NotStarted and SetAside both leave the files as they were, so they are plain refusals.
    // HalfDone gets its own status because the next start still has work to finish.
    switch (made.outcome) {
    case ChangeOutcome::Done: r.out += done + "\n"; break;
    case ChangeOutcome::NotStarted:
    case ChangeOutcome::SetAside: Refuse(r, made.fault + "; nothing changed"); break;
    case ChangeOutcome::HalfDone:
        r.status = kExitChangePending;
        r.err += "boot-deck: the change stopped half way (" + made.fault +
                 "); the next start of boot-deck finishes it\n";
        break;
    }
    return r;
}


bool ReportInstall(CommandResult& r, const WholeInstall& done, const std::string& what) {
    if (done.outcome == WholeOutcome::Refused) {
        Refuse(r, done.reason);
        return false;
    }
    // Pending also returns false, so select does not ask for a restart while the install is stuck
    // between the two root files.
    if (done.outcome == WholeOutcome::Pending) {
        r.status = kExitChangePending;
        r.err += "boot-deck: the install stopped between the two root files (" + done.reason +
                 "); the next start of boot-deck finishes it\n";
        return false;
    }
    if (done.kept) r.out += "kept the old root files as " + KeptPairFiles(done.keptPair) + "\n";
    r.out += (done.done.empty() ? "nothing to replace for" : done.done + " with") + " " + what + "\n";
    return true;
}

bool ChosenKeptPair(std::optional<long> k, KeptPair& pair, CommandResult& r) {
    std::vector<KeptPair> pairs;
    if (!ListKeptPairs(pairs)) {
        Refuse(r, "cannot look for kept pairs: " + ErrorText(LastError()));
        return false;
    }
    if (pairs.empty()) {
        Refuse(r, "there is no kept pair");
        return false;
    }
    if (!k && pairs.size() > 1) {
        Refuse(r, "which kept pair? there are " + std::to_string(pairs.size()) + " (list --kept); give its number");
        return false;
    }
    // Without k the checks above have left exactly one pair, and the loop takes it. The refusal
    // after the loop may therefore read *k: it is reached only when k was given.
    for (const KeptPair& p : pairs)
        if (!k || p.number == *k) {
            pair = p;
            return true;
        }
    Refuse(r, "no kept pair " + std::to_string(*k) + " (list --kept shows them)");
    return false;
}

bool HostLines(const std::string& path, HostEncoding encoding, std::vector<std::string>& lines, CommandResult& r) {
    std::string error;
    if (ReadHostText(path, encoding, lines, error)) return true;
    Refuse(r, error);
    return false;
}

// A start-up file of the drive as DOS carries it out (the host's rule: an
// LF alone ends a line too). A missing file has no lines (`missing` then).
bool DriveTextLines(const std::string& name, std::vector<std::string>& lines, bool& missing, CommandResult& r,
                    std::string* bytes) {
    std::string error;
    if (ReadDriveText(name, LineRule::Host, lines, missing, error, bytes)) return true;
    Refuse(r, error);
    return false;
}

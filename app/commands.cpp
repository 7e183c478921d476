/*
 * Carries out one command and hands back its text and status in a CommandResult; nothing is
 * printed here. RunCommand picks the handler by kind, and each handler first looks at the
 * catalogue through ViewCatalog. Select and add load it a second time through LoadForWriting,
 * after the arguments and any input files have been checked. Helpers that return bool have already
 * put their reason into the result through Refuse when they return false, so a caller only has to
 * return it.
 */
#include "app/commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/catalog.h"
#include "app/config_files.h"
#include "app/install.h"
#include "app/new_config.h"
#include "codes/dos_errors.h"
#include "editor/edit_file.h"
#include "editor/edit_text.h"
#include "services/cp437_text.h"
#include "services/file_compare.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "services/line_reader.h"

namespace {

constexpr int kRefused = 1;
// HostLines asks for one byte more than this, which is how it tells a file of exactly this size
// from a larger one.
constexpr size_t kHostFileLimit = 1 << 20;   // bytes read from a host text file

// Adds to the messages and leaves r.out alone, so one command can report several failures beside
// the output it did produce. Handing back the same r lets a handler refuse and return in one
// statement.
CommandResult Refuse(CommandResult& r, const std::string& reason) {
    r.status = kRefused;
    r.err += "boot-deck: " + reason + "\n";
    return r;
}

std::string CatalogFileFault(const char* action) {
    return std::string("cannot ") + action + " the catalogue " + kCatalogFile;
}

std::string TrimRight(std::string s) {
    // For a string of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased. For "ab  " it gives 1, and erasing starts at 2.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string ShownTitle(const ConfigRecord& rec) { return Cp437ToUtf8(TrimRight(rec.titleText())); }

// The catalogue as the commands see it before anything is written: a drive
// without one shows what a first run would create.
struct CatalogView {
    ConfigCatalog catalog;
    // Tells list and show that configuration 1 has no files of its own yet, so the root pair has
    // to stand in for them.
    bool firstRun = false;
};

bool ViewCatalog(CatalogView& view, CommandResult& r) {
    if (!ReadCatalog(view.catalog)) {
        Refuse(r, CatalogFileFault("read"));
        return false;
    }
    // A count of 0 is the sign that there is no catalogue yet; the entries are then made up in
    // memory only.
    if (view.catalog.count == 0) {
        FirstRunCatalog(view.catalog);
        view.firstRun = true;
    }
    return true;
}

// The catalogue for a command that writes: the first run's creation included.
bool LoadForWriting(ConfigCatalog& catalog, CommandResult& r) {
    // Call this only when the other checks have passed: it may create the catalogue, which a
    // command refused for its arguments should not do.
    if (LoadCatalog(catalog)) return true;
    Refuse(r, CatalogFileFault("write"));
    return false;
}

// Takes a long so that a huge number from the command line is compared before it is narrowed. Once
// this returns true, n fits an int and is a valid index into slots.
bool KnownNumber(const ConfigCatalog& catalog, long n, CommandResult& r) {
    if (n >= 1 && n <= catalog.count) return true;
    Refuse(r, "no configuration " + std::to_string(n) + " (there are " + std::to_string(catalog.count) + ")");
    return false;
}

// A title as given on the command line, in code page 437 without its
// trailing blanks. Refused: not code page 437, control characters.
bool TitleBytes(const std::string& given, std::string& title, CommandResult& r) {
    size_t badAt = 0;
    if (!Utf8ToCp437(given, title, badAt)) {
        Refuse(r, "the title holds a character that code page 437 lacks (at byte " + std::to_string(badAt) + ")");
        return false;
    }
    // The cast matters where char is signed: bytes from 80h up would be negative and count as
    // control characters, though they are letters and signs in code page 437.
    if (std::any_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        Refuse(r, "the title holds a control character");
        return false;
    }
    // Trimmed before the callers measure it, so trailing blanks do not count towards the 40
    // characters.
    title = TrimRight(title);
    return true;
}

// --- list

void AppendJsonString(std::string& out, const std::string& utf8) {
    out += '"';
    for (char c : utf8) {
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

CommandResult List(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    const ConfigCatalog& cat = view.catalog;
    std::vector<int> installed;
    // InstalledConfigurations gives 0 when every comparison worked, otherwise the number of the
    // configuration it stopped at. The list is then refused as a whole, since the installed marks
    // would be incomplete.
    if (view.firstRun)
        installed = {1};   // configuration 1 would be the root pair itself
    else if (const int unreadable = InstalledConfigurations(cat, installed))
        return Refuse(r, "cannot compare configuration " + std::to_string(unreadable) +
                             "'s files with the root files: " + ErrorText(LastError()));
    auto isInstalled = [&](int n) { return std::find(installed.begin(), installed.end(), n) != installed.end(); };

    if (cmd.json) {
        r.out += "[";
        for (int n = 1; n <= cat.count; ++n) {
            r.out += n == 1 ? "\n" : ",\n";
            r.out += "  {\"number\": " + std::to_string(n) + ", \"title\": ";
            AppendJsonString(r.out, ShownTitle(cat.slots[n]));
            r.out += std::string(", \"installed\": ") + (isInstalled(n) ? "true" : "false") + ", \"autoexec\": ";
            AppendJsonString(r.out, DiskSpelling(BatchFileName(n)));
            r.out += ", \"config\": ";
            AppendJsonString(r.out, DiskSpelling(DriverFileName(n)));
            r.out += "}";
        }
        r.out += "\n]\n";
        return r;
    }
    for (int n = 1; n <= cat.count; ++n) {
        // A number up to 50 makes six characters, such as "  7 * ", so the buffer has room to
        // spare.
        char head[16];
        std::snprintf(head, sizeof head, "%3d %c ", n, isInstalled(n) ? '*' : ' ');
        r.out += head + ShownTitle(cat.slots[n]) + "\n";
    }
    // Reached only for the plain list; the JSON form has returned by now and does not mention the
    // kept pair.
    if (KeptPairExists())
        r.out += "kept: AUTOEXEC.BDK and CONFIG.BDK hold root files that an install replaced "
                 "(save-current --from-kept makes a configuration of them)\n";
    return r;
}

// --- show

// Code page 437 text as UTF-8 lines: CR LF (or a lone CR) ends a line, a
// 1Ah byte ends the text, NUL bytes are dropped.
struct TextConverter {
    // A line is gathered in code page 437 and converted when it ends. For example, A CR LF B 1Ah C
    // gives "A\nB\n": CR ends the first line, the LF after it is skipped, 1Ah stops the reading,
    // and finish() adds the B line.
    std::string out, line;
    // Both flags outlive a call of feed, so a CR LF pair split between two pieces still ends just
    // one line.
    bool afterCr = false, ended = false;

    void feed(std::string_view bytes) {
        for (char c : bytes) {
            if (ended) return;
            if (afterCr) {
                afterCr = false;
                if (c == '\n') continue;
            }
            switch (c) {
            case '\x1A': ended = true; break;
            case '\r': afterCr = true; [[fallthrough]];
            case '\n': endLine(); break;
            case '\0': break;
            default: line += c;
            }
        }
    }
    void endLine() {
        out += Cp437ToUtf8(line);
        out += '\n';
        line.clear();
    }
    // Needed for a last line that has no line end; text that ends in CR LF gets no extra empty
    // line.
    void finish() {
        if (!line.empty()) endLine();
    }
};

CommandResult Show(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    // The order counts: KnownNumber compares against the count that ViewCatalog fills in.
    if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, cmd.number, r)) return r;
    const int n = static_cast<int>(cmd.number);
    // Before a first run, configuration 1 would be the root pair.
    const std::string batch = view.firstRun ? kRootBatchShown : BatchFileName(n);
    const std::string driver = view.firstRun ? kRootDriverShown : DriverFileName(n);
    std::vector<std::string> files;
    if (cmd.part != ShowPart::Driver) files.push_back(batch);
    if (cmd.part != ShowPart::Batch) files.push_back(driver);
    for (const std::string& name : files) {
        if (files.size() > 1) {
            // Raw bytes may stop in the middle of a line, and the next file's heading must start
            // on a new one.
            if (!r.out.empty() && r.out.back() != '\n') r.out += '\n';
            r.out += "==> " + name + " <==\n";
        }
        std::string bytes;
        const int err = ReadWholeFile(name, bytes);
        if (cmd.raw) {
            r.out += bytes;
        } else {
            TextConverter text;
            text.feed(bytes);
            text.finish();
            r.out += text.out;
        }
        // A failure does not end the loop, so the other file is still shown and the status tells
        // of the refusal.
        if (err) Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(err)));
    }
    return r;
}

// --- select

CommandResult Select(const CommandLine& cmd) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    int f = 0;
    if (cmd.title) {
        std::string title;
        if (!TitleBytes(*cmd.title, title, r)) return r;
        ConfigRecord wanted;
        wanted.setTitle(title);
        // Stored titles are compared with all their 40 characters, so the wanted one is padded by
        // setTitle first. That call also cuts at 40; without the length test, a title of 41
        // characters would match a configuration that has only its first 40.
        f = title.size() <= static_cast<size_t>(kTitleLength) ? FirstWithTitle(view.catalog, wanted.titleText()) : 0;
        if (f == 0) return Refuse(r, "no configuration is titled '" + *cmd.title + "'");
    } else {
        if (!KnownNumber(view.catalog, cmd.number, r)) return r;
        f = static_cast<int>(cmd.number);
    }

    ConfigCatalog catalog;
    if (!LoadForWriting(catalog, r)) return r;
    // f was checked against the earlier view. The catalogue has been read afresh since, and f is
    // about to index its slots.
    if (f > catalog.count) return Refuse(r, "no configuration " + std::to_string(f));
    const InstallResult done = InstallConfiguration(catalog, f);
    if (done.keepError)
        return Refuse(r, "cannot keep the root files as AUTOEXEC.BDK and CONFIG.BDK (" + ErrorText(done.keepError) +
                             "); nothing installed");
    if (done.kept) r.out += "kept the old root files as AUTOEXEC.BDK and CONFIG.BDK\n";
    const std::string what = "configuration " + std::to_string(f) + ": " + ShownTitle(catalog.slots[f]);
    // The two copies succeed or fail separately, so one file may be replaced and the other not.
    // The success goes to the output and the failure to the messages, and the restart request is
    // not passed on.
    if (!done.notReplaced.empty()) {
        if (!done.replaced.empty()) r.out += "replaced " + done.replaced + " with " + what + "\n";
        return Refuse(r, "not replaced: " + done.notReplaced);
    }
    r.out += "replaced AUTOEXEC.BAT and CONFIG.SYS with " + what + "\n";
    r.restart = cmd.restart;
    return r;
}

// --- add and save-current

// The lines of a host text file (LF or CR LF, UTF-8) in code page 437.
bool HostLines(const std::string& path, std::vector<std::string>& lines, CommandResult& r) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        // A file of 1048576 bytes is accepted; one byte more fills the buffer and is refused
        // below.
        std::vector<char> buffer(kHostFileLimit + 1);
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        bytes.assign(buffer.data(), static_cast<size_t>(in.gcount()));
    }
    // A file shorter than the buffer also leaves the stream in a failed state, but with end of
    // file set. Failure without it means that the file could not be opened or read.
    if (!in && !in.eof()) {
        Refuse(r, path + ": cannot be read");
        return false;
    }
    if (bytes.size() > kHostFileLimit) {
        Refuse(r, path + ": larger than " + std::to_string(kHostFileLimit) + " bytes");
        return false;
    }
    std::string text;
    size_t badAt = 0;
    if (!Utf8ToCp437(bytes, text, badAt)) {
        Refuse(r, path + ": byte " + std::to_string(badAt) + " is not UTF-8 of a character that code page 437 has");
        return false;
    }
    // Neither byte could survive as text: 1Ah would end the file early when it is read back, and
    // NUL would be dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0' || text[i] == '\x1A') {
            Refuse(r, path + ": byte " + std::to_string(i) + " is " + (text[i] ? "1Ah (end of text)" : "NUL"));
            return false;
        }
    }
    lines.clear();
    std::string line;
    // True while characters have come since the last line end. "A LF B" thus gives two lines and
    // "A LF" one, without an empty line after it.
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(line));
    return true;
}

// The count comes as text because DriveLines knows only that there are "more than" so many lines.
std::string TooLong(const std::string& what, const std::string& count, size_t headSize) {
    return what + ": " + count + " lines; a configuration's file holds " + std::to_string(kTemplateLast + 1) +
           " lines, " + std::to_string(headSize) + " of them its own";
}

// The body lines fit after a head of `headSize` lines; trailing empty lines
// beyond do not count, as the editor would not save them.
bool FitsTemplate(const std::string& what, std::vector<std::string>& body, size_t headSize, CommandResult& r) {
    // kTemplateLast is an index, hence the + 1. The subtraction is unsigned, so the head must not
    // be longer than the template. With room for 147 lines, a body of 149 whose last two are empty
    // is cut to 147 and fits; empty lines within the room stay.
    const size_t room = static_cast<size_t>(kTemplateLast + 1) - headSize;
    while (body.size() > room && body.back().empty()) body.pop_back();
    if (body.size() <= room) return true;
    Refuse(r, TooLong(what, std::to_string(body.size()), headSize));
    return false;
}

// The lines of a file on the drive, read as Add reads the default files (a
// missing file has none).
bool DriveLines(const std::string& name, std::vector<std::string>& body, size_t headSize, CommandResult& r) {
    // Reading starts at element headSize, leaving the head's places free, so the limit at
    // kTemplateLast is the same one that FitsTemplate applies to host files.
    LineArray lines(kLineArrayLast + 1);
    const ReadLinesResult read = ReadLines(name, lines, static_cast<int>(headSize), kTemplateLast);
    body.clear();
    if (read.error == dos::kFileNotFound) return true;
    if (read.error) {
        Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(read.error)));
        return false;
    }
    // Lines with text remain beyond the last place; the file is refused, not cut short.
    if (read.moreNonEmpty) {
        Refuse(r, TooLong(name, "more than " + std::to_string(kTemplateLast + 1 - static_cast<int>(headSize)), headSize));
        return false;
    }
    const auto first = lines.begin() + static_cast<long>(headSize);
    body.assign(first, first + read.linesRead);
    return true;
}

bool WriteNewFile(const std::string& name, const std::vector<std::string>& head,
                  const std::vector<std::string>& body, CommandResult& r) {
    LineArray lines = TemplateLines(head);
    // std::copy checks no bounds: the body must have passed FitsTemplate or DriveLines with this
    // head's size.
    std::copy(body.begin(), body.end(), lines.begin() + static_cast<long>(head.size()));
    if (SaveEditedLines(name, lines, LastLineInUse(lines, kLineArrayLast)) == 0) return true;
    Refuse(r, name + ": " + ErrorText(LastError()));
    return false;
}

// Serves add and save-current, which differ only in where the two bodies come from. Both need
// cmd.title to be set, as it is dereferenced unchecked.
CommandResult AddNew(const CommandLine& cmd) {
    CommandResult r;
    std::string title;
    if (!TitleBytes(*cmd.title, title, r)) return r;
    if (title.find_first_not_of(' ') == std::string::npos) return Refuse(r, "the title is empty");
    // Refused here because setTitle would silently drop whatever follows the 40th character.
    if (title.size() > static_cast<size_t>(kTitleLength))
        return Refuse(r, "the title has " + std::to_string(title.size()) + " characters; at most " +
                             std::to_string(kTitleLength));
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    if (view.catalog.count >= kMaxConfigs)
        return Refuse(r, "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be");

    // Measured with number 1 and no title, before the real number is known. This holds only as
    // long as the heads have the same number of lines for every number and title.
    const size_t batchHead = BatchTemplateHead(1, "").size(), driverHead = DriverTemplateHead(1, "").size();
    std::vector<std::string> batch, driver;
    if (cmd.kind == CommandKind::Add) {
        if (!HostLines(cmd.autoexecFile, batch, r) || !FitsTemplate(cmd.autoexecFile, batch, batchHead, r) ||
            !HostLines(cmd.configFile, driver, r) || !FitsTemplate(cmd.configFile, driver, driverHead, r))
            return r;
    } else {
        if (cmd.fromKept && !KeptPairExists()) return Refuse(r, "there is no kept pair (AUTOEXEC.BDK, CONFIG.BDK)");
        if (!DriveLines(cmd.fromKept ? kKeptBatchFile : kRootBatchFile, batch, batchHead, r) ||
            !DriveLines(cmd.fromKept ? kKeptDriverFile : kRootDriverFile, driver, driverHead, r))
            return r;
    }

    ConfigCatalog cat;
    if (!LoadForWriting(cat, r)) return r;
    // Asked again of the freshly loaded catalogue: a count of 49 gives n = 50, the last slot, and
    // one more would run past the array.
    if (cat.count >= kMaxConfigs)
        return Refuse(r, "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be");
    const int n = cat.count + 1;
    cat.count = static_cast<int16_t>(n);
    cat.slots[n].setTitle(title);
    cat.slots[n].number = static_cast<int16_t>(n);
    // The heads get the title with its padding, as the full screen's Add passes it.
    const std::string padded = cat.slots[n].titleText();
    if (!WriteNewFile(BatchFileName(n), BatchTemplateHead(n, padded), batch, r) ||
        !WriteNewFile(DriverFileName(n), DriverTemplateHead(n, padded), driver, r)) {
        AbandonNewConfiguration(cat, n);
        return r;
    }
    // Recorded last, when both files have been written, so that the catalogue does not name a
    // configuration whose files failed.
    if (!RecordNewConfiguration(cat, n)) return Refuse(r, CatalogFileFault("write"));
    r.out += "added configuration " + std::to_string(n) + ": " + ShownTitle(cat.slots[n]) + "\n";
    return r;
}

}  // namespace

CommandResult RunCommand(const CommandLine& command) {
    switch (command.kind) {
    case CommandKind::List: return List(command);
    case CommandKind::Show: return Show(command);
    case CommandKind::Select: return Select(command);
    case CommandKind::Add:
    case CommandKind::SaveCurrent: return AddNew(command);
    // FullScreen, Help and Version end up here; their status 2 differs from the 1 of a refused
    // command.
    default: break;
    }
    CommandResult r;
    r.status = 2;
    r.err = "boot-deck: no command\n";
    return r;
}

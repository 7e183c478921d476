// remove, rename, copy, set and move: the commands that change
// configurations already there, each change of several files made as a
// whole (store/change_set.h).
#include <algorithm>
#include <optional>
#include <vector>

#include "cli/command_support.h"
#include "cli/manage_commands.h"
#include "cli/command_table.h"
#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "services/line_reader.h"
#include "store/change_set.h"
#include "store/config_files.h"
#include "store/config_header.h"
#include "store/host_text.h"
#include "store/new_config.h"
#include "store/select_record.h"

namespace {

// Changes existing configurations by building a ChangeSet in memory and handing it to Conclude as
// the last step, so a refusal met while building returns before that. WritableWith first checks
// the number and loads the catalogue for writing. Remove and move then describe their result as a
// list of old numbers, from which Reordered works out the files; rename, copy and set work on the
// files of one configuration directly. The catalogue's new bytes join the same set whenever a
// title or number changes, so that files and catalogue stay in step.
constexpr ConfigFileKind kKinds[] = {ConfigFileKind::Batch, ConfigFileKind::Driver};

std::string FileName(ConfigFileKind kind, int n) {
    return kind == ConfigFileKind::Batch ? BatchFileName(n) : DriverFileName(n);
}

// A configuration file's bytes; none when it is missing.
bool ReadConfigFile(const std::string& name, std::optional<std::string>& bytes, CommandResult& r) {
    std::string read;
    const int err = ReadWholeFile(name, read);
    // Cleared before the error is looked at, so an earlier value in the caller's variable cannot
    // pass for this file's contents. An absent file is a success with no bytes; only other errors
    // refuse.
    bytes.reset();
    if (err == dos::kFileNotFound) return true;
    if (err) {
        Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(err)));
        return false;
    }
    bytes = std::move(read);
    return true;
}

// The record of configuration n as the title `title` (code page 437).
std::string Padded(const std::string& title) {
    // Passing through a ConfigRecord gives the title in the form the catalogue record holds, which
    // is the form RenewedHead and TemplateHead are given in these commands.
    ConfigRecord rec;
    rec.setTitle(title);
    return rec.titleText();
}

// The configurations in a new order: new number p holds old configuration
// order[p - 1]; numbers after the last of `order` go. Files that change
// number get their header line's number renewed.
bool Reordered(const ConfigCatalog& cat, const std::vector<int>& order, ConfigCatalog& out, ChangeSet& changes,
               CommandResult& r) {
    // The copy keeps the rest of the catalogue; slots are then filled from cat, so out must be a
    // different object or a slot could be overwritten before it is read. Removing 2 of 4 gives the
    // order {1, 3, 4}: new 2 takes old 3, new 3 takes old 4, and the files of 4 go.
    out = cat;
    out.count = static_cast<int16_t>(order.size());
    // Every file that moves read at once (on an image one mtools process).
    std::vector<std::string> moving;
    for (int p = 1; p <= out.count; ++p)
        if (order[static_cast<size_t>(p - 1)] != p)
            for (ConfigFileKind kind : kKinds) moving.push_back(FileName(kind, order[static_cast<size_t>(p - 1)]));
    // The list holds old names, the ones the loop below reads; configurations that keep their
    // number are not read.
    PrefetchFiles(moving);
    for (int p = 1; p <= out.count; ++p) {
        const int q = order[static_cast<size_t>(p - 1)];
        out.slots[p] = cat.slots[q];
        out.slots[p].number = static_cast<int16_t>(p);
        // The slot has been copied already; with the number unchanged, the files on the drive are
        // right as they stand.
        if (p == q) continue;
        for (ConfigFileKind kind : kKinds) {
            std::optional<std::string> bytes;
            // Nothing is written until the whole set is complete, so this reads the old contents
            // even when number q is itself due to be replaced, as when two configurations change
            // places.
            if (!ReadConfigFile(FileName(kind, q), bytes, r)) return false;
            if (bytes) bytes = RenewedHead(*bytes, kind, p);
            // Pushed even without bytes: if old q had no such file, the one now at p must go, or
            // it would appear to belong to the configuration moving in.
            changes.push_back({FileName(kind, p), bytes});
        }
    }
    for (int p = out.count + 1; p <= cat.count; ++p)
        for (ConfigFileKind kind : kKinds) changes.push_back({FileName(kind, p), std::nullopt});
    // Made from out after every slot has its new number; bytes of cat would still describe the old
    // order.
    changes.push_back({kCatalogFile, CatalogBytes(out)});
    // Select's record follows its configuration.
    std::optional<FileChange> record;
    int err = 0;
    // There may be nothing to renumber, in which case record stays empty and the set gets no entry
    // for it.
    if (!RenumberedPreviousRecord(order, record, err)) {
        Refuse(r, std::string(kPreviousFile) + ": " + ErrorText(static_cast<int16_t>(err)));
        return false;
    }
    if (record) changes.push_back(*record);
    return true;
}

// The catalogue of a command that writes, with configuration `n` in it.
bool WritableWith(ConfigCatalog& cat, const CommandArgs& args, CommandResult& r) {
    // The number is tested against a read-only view first, so an unknown one is refused before
    // LoadForWriting is called. It is tested again on the loaded catalogue, because that is the
    // one the callers index with it.
    const long n = args.nth(0);
    CatalogView view;
    if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, n, r, args.nthText(0))) return false;
    return LoadForWriting(cat, r) && KnownNumber(cat, n, r, args.nthText(0));
}

std::string Numbered(int n, const ConfigRecord& rec) { return "configuration " + std::to_string(n) + ": " + ShownTitle(rec); }

// Configuration n's new file of `kind` from host file `path`: its own head
// lines (renewed with `title` if given) when it has them, then the host
// file's lines without a head of the program's own.
bool FileFromHost(int n, ConfigFileKind kind, const std::string& path, HostEncoding encoding,
                  const std::optional<std::string>& title, std::string& bytes, CommandResult& r) {
    std::vector<std::string> body;
    if (!HostLines(path, encoding, body, r)) return false;
    // Without a head OwnHeadSize gives 0 and nothing is erased. Dropping one that is there keeps a
    // file that came from a configuration from ending up with two heads.
    body.erase(body.begin(), body.begin() + static_cast<long>(OwnHeadSize(body, kind)));
    // If the present file is missing or has no head, head stays empty and the new file is the host
    // file's lines alone.
    std::optional<std::string> now;
    if (!ReadConfigFile(FileName(kind, n), now, r)) return false;
    std::vector<std::string> head;
    if (now) {
        const std::vector<std::string> lines = SplitLines(*now, LineRule::Drive);
        head.assign(lines.begin(), lines.begin() + static_cast<long>(OwnHeadSize(lines, kind)));
        // Only the second head line is replaced, the one that ends in the title. Without a new
        // title its last kTitleLength characters are passed back in, so the old title survives
        // while the line is made anew.
        if (!head.empty()) head[1] = TemplateHead(kind, n, title ? *title : head[1].substr(head[1].size() - kTitleLength))[1];
    }
    // The head counts towards the file's limit: where a file holds 150 lines, a head of 3 leaves
    // 147 for the host file.
    const size_t room = static_cast<size_t>(kTemplateLast + 1) - head.size();
    // Cut to the counted lines before the test, so lines that CountedLines leaves out neither
    // cause a refusal nor reach the file.
    body.resize(CountedLines(body, room));
    if (body.size() > room) {
        Refuse(r, path + ": " + std::to_string(body.size()) + " lines; configuration " + std::to_string(n) +
                      "'s file holds " + std::to_string(room) + " besides its own " + std::to_string(head.size()));
        return false;
    }
    bytes = ConfigFileBytes(head, body);
    return true;
}

CommandResult RunRemove(const CommandArgs& args) {
    CommandResult r;
    ConfigCatalog cat;
    // Tested before the catalogue is opened, since the answer does not depend on what is in it.
    if (args.nth(0) == 1)
        return Refuse(r, "configuration 1 is the default, the template of every new one, and stays "
                         "(rename it or set its files instead)");
    if (!WritableWith(cat, args, r)) return r;
    const int n = static_cast<int>(args.nth(0));
    // Leaving n out is the whole removal: later numbers move down by their place in the list.
    std::vector<int> order;
    for (int k = 1; k <= cat.count; ++k)
        if (k != n) order.push_back(k);
    ConfigCatalog out;
    ChangeSet changes;
    if (!Reordered(cat, order, out, changes, r)) return r;
    std::string done = "removed " + Numbered(n, cat.slots[n]);
    // cat.count is still the old count. Of 5 configurations, removing 4 reports that 5 is now 4,
    // removing 2 reports that 3 to 5 are now 2 to 4, and removing 5 adds nothing.
    if (n + 1 == cat.count)
        done += "\nconfiguration " + std::to_string(n + 1) + " is now " + std::to_string(n);
    else if (n < cat.count)
        done += "\nconfigurations " + std::to_string(n + 1) + " to " + std::to_string(cat.count) + " are now " +
                std::to_string(n) + " to " + std::to_string(cat.count - 1);
    return Conclude(r, changes, done);
}

CommandResult RunMove(const CommandArgs& args) {
    CommandResult r;
    ConfigCatalog cat;
    const long to = args.nth(1);
    // Both numbers are checked as long before they are narrowed to int below; the second one
    // serves as a position in the list.
    if (!WritableWith(cat, args, r) || !KnownNumber(cat, to, r, args.nthText(1))) return r;
    const int n = static_cast<int>(args.nth(0)), m = static_cast<int>(to);
    // Moving to its own place is a success that writes nothing.
    if (n == m) {
        r.out += "configuration " + std::to_string(n) + " is number " + std::to_string(m) + " already\n";
        return r;
    }
    std::vector<int> order;
    for (int k = 1; k <= cat.count; ++k)
        if (k != n) order.push_back(k);
    // The index counts in the list without n, which makes m the final position either way. Of 5,
    // moving 2 to 4 turns {1, 3, 4, 5} into {1, 3, 4, 2, 5}; moving 4 to 2 turns {1, 2, 3, 5} into
    // {1, 4, 2, 3, 5}.
    order.insert(order.begin() + (m - 1), n);
    ConfigCatalog out;
    ChangeSet changes;
    if (!Reordered(cat, order, out, changes, r)) return r;
    return Conclude(r, changes, "moved configuration " + std::to_string(n) + " to " + Numbered(m, out.slots[m]));
}

CommandResult RunRename(const CommandArgs& args) {
    CommandResult r;
    std::string title;
    ConfigCatalog cat;
    // The dereference needs --title to be present, which the entry's NeedsTitle check is for. A
    // refused title returns before the catalogue is touched.
    if (!NewTitle(*args.value("--title"), title, r) || !WritableWith(cat, args, r)) return r;
    const int n = static_cast<int>(args.nth(0));
    ChangeSet changes;
    for (ConfigFileKind kind : kKinds) {
        std::optional<std::string> bytes;
        if (!ReadConfigFile(FileName(kind, n), bytes, r)) return r;
        // A missing file is left missing, and one whose bytes come out the same is not written
        // again; the title in the catalogue changes in any case.
        if (!bytes) continue;
        const std::string renewed = RenewedHead(*bytes, kind, n, Padded(title));
        if (renewed != *bytes) changes.push_back({FileName(kind, n), renewed});
    }
    cat.slots[n].setTitle(title);
    changes.push_back({kCatalogFile, CatalogBytes(cat)});
    return Conclude(r, changes, "renamed " + Numbered(n, cat.slots[n]));
}

CommandResult RunCopy(const CommandArgs& args) {
    CommandResult r;
    std::string title;
    ConfigCatalog cat;
    if (!NewTitle(*args.value("--title"), title, r) || !WritableWith(cat, args, r)) return r;
    // Must come before slot n is used: with the count below the limit, n is at most kMaxConfigs.
    if (cat.count >= kMaxConfigs)
        return Refuse(r, "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be");
    const int from = static_cast<int>(args.nth(0)), n = cat.count + 1;
    ChangeSet changes;
    for (ConfigFileKind kind : kKinds) {
        std::optional<std::string> bytes;
        if (!ReadConfigFile(FileName(kind, from), bytes, r)) return r;
        if (bytes) bytes = RenewedHead(*bytes, kind, n, Padded(title));
        // A source file that is missing is passed on as missing, so a stray file already under the
        // new number does not become part of the copy.
        changes.push_back({FileName(kind, n), bytes});
    }
    cat.count = static_cast<int16_t>(n);
    // The slot beyond the old count gets both title and number here, and CatalogBytes must see
    // them together with the raised count.
    cat.slots[n].setTitle(title);
    cat.slots[n].number = static_cast<int16_t>(n);
    changes.push_back({kCatalogFile, CatalogBytes(cat)});
    return Conclude(r, changes, "copied configuration " + std::to_string(from) + " to " + Numbered(n, cat.slots[n]));
}

}  // namespace

CommandResult SetFiles(const CommandArgs& args, const char* verb) {
    CommandResult r;
    std::optional<std::string> title;
    // emplace puts an empty string in the optional for NewTitle to fill. It is reached only when
    // --title is given, so an empty optional later means that the title stays.
    if (args.given("--title") && !NewTitle(*args.value("--title"), title.emplace(), r)) return r;
    ConfigCatalog cat;
    if (!WritableWith(cat, args, r)) return r;
    const int n = static_cast<int>(args.nth(0));
    const std::optional<std::string> padded = title ? std::optional(Padded(*title)) : std::nullopt;
    const HostEncoding encoding = EncodingOf(args);
    ChangeSet changes;
    std::string what;
    // Each file takes one of three ways: a host file replaces its body, a title alone renews its
    // head, and with neither it is left out. With --title and --autoexec together, the batch file
    // is replaced and the driver file still gets the new title in its head.
    for (ConfigFileKind kind : kKinds) {
        const std::string path = args.file(kind == ConfigFileKind::Batch ? "--autoexec" : "--config");
        std::string bytes;
        if (!path.empty()) {
            if (!FileFromHost(n, kind, path, encoding, padded, bytes, r)) return r;
            what += std::string(what.empty() ? "" : ", ") + DiskSpelling(FileName(kind, n));
        } else if (title) {
            std::optional<std::string> now;
            if (!ReadConfigFile(FileName(kind, n), now, r)) return r;
            // The assignment inside the test keeps the renewed bytes for the push below; a missing
            // file or an unchanged one is skipped.
            if (!now || (bytes = RenewedHead(*now, kind, n, padded)) == *now) continue;
        } else {
            continue;
        }
        changes.push_back({FileName(kind, n), bytes});
    }
    // Without a new title the catalogue has nothing to change and stays out of the set. Setting it
    // before Conclude also makes the message show the new title.
    if (title) {
        cat.slots[n].setTitle(*title);
        changes.push_back({kCatalogFile, CatalogBytes(cat)});
        what += std::string(what.empty() ? "" : ", ") + "the title";
    }
    // The parentheses make the first sum a std::string; without them two character pointers would
    // be added, which does not compile.
    return Conclude(r, changes, verb + (" " + what) + " of " + Numbered(n, cat.slots[n]));
}

namespace {

CommandResult RunSet(const CommandArgs& args) { return SetFiles(args, "set"); }

}  // namespace

CommandEntry RemoveEntry() {
    return {.name = "remove",
            .usage = {{"N", "configuration N goes; those above move down one"}},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .writes = AlwaysWrites,
            .run = RunRemove,
            .installs = true};
}

CommandEntry RenameEntry() {
    return {.name = "rename",
            .usage = {{"N --title TITLE", "a new title for configuration N"}},
            .options = {{"--title", OptionKind::Value}},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .check = NeedsTitle,
            .writes = AlwaysWrites,
            .run = RunRename};
}

CommandEntry CopyEntry() {
    return {.name = "copy",
            .usage = {{"N --title TITLE", "a new configuration at the end with N's files"}},
            .options = {{"--title", OptionKind::Value}},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .check = NeedsTitle,
            .writes = AlwaysWrites,
            .run = RunCopy};
}

CommandEntry SetEntry() {
    return {.name = "set",
            .usage = {{"N [--autoexec FILE] [--config FILE] [--title TITLE] [--charset NAME | --cp437]",
                       "replace N's files from host text files, its title"}},
            .options = {{"--title", OptionKind::Value},
                        {"--autoexec", OptionKind::File},
                        {"--config", OptionKind::File},
                        kCharsetOption,
                        kCp437Option},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                // An encoding says how host files are read, so it is refused when only a title is
                // given; EncodingRule has the last word on the encoding options themselves.
                const bool files = a.given("--autoexec") || a.given("--config");
                if (!a.given("--title") && !files) return "give --autoexec FILE, --config FILE or --title TITLE";
                for (const char* encoding : {"--charset", "--cp437"})
                    if (a.given(encoding) && !files) return std::string(encoding) + " is for --autoexec FILE or --config FILE";
                return EncodingRule(a);
            },
            .writes = AlwaysWrites,
            .run = RunSet};
}

CommandEntry MoveEntry() {
    return {.name = "move",
            .usage = {{"N M", "configuration N becomes number M"}},
            .leastNumbers = 2,
            .mostNumbers = 2,
            .writes = AlwaysWrites,
            .run = RunMove,
            .installs = true};
}

// add and save-current: a new configuration from two host text files, or
// from the root files (or a kept pair) as they are.
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/freedos_root.h"
#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "services/line_reader.h"
#include "store/config_header.h"
#include "store/new_config.h"

namespace {

// The lines of a host text file in code page 437, without a head of the
// program's own (the new file gets its own).
bool HeadlessHostLines(const std::string& path, HostEncoding encoding, ConfigFileKind kind,
                       std::vector<std::string>& lines, CommandResult& r) {
    // HostLines leaves the refusal in `r`, so the caller only passes the false on.
    if (!HostLines(path, encoding, lines, r)) return false;
    // A file exported or copied from a configuration begins with that configuration's own head.
    // Left in, it would stand as body text beneath the new head.
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(OwnHeadSize(lines, kind)));
    return true;
}

// `count` is text rather than a number because DriveLines knows only that there are "more than" so
// many lines, while FitsTemplate has the exact count.
std::string TooLong(const std::string& what, const std::string& count, size_t headSize) {
    return what + ": " + count + " lines; a configuration's file holds " + std::to_string(kTemplateLast + 1) +
           " lines, " + std::to_string(headSize) + " of them its own";
}

// The body lines fit after a head of `headSize` lines.
bool FitsTemplate(const std::string& what, std::vector<std::string>& body, size_t headSize, CommandResult& r) {
    // kTemplateLast is the index of the last line, hence the + 1. Were it 99 and the head 4 lines
    // long, 100 - 4 = 96 lines would be left for the body.
    const size_t room = static_cast<size_t>(kTemplateLast + 1) - headSize;
    // The count goes by CountedLines and not by the raw size. The body is resized to it before the
    // test, so the caller's lines change even when the file is then refused.
    body.resize(CountedLines(body, room));
    if (body.size() <= room) return true;
    Refuse(r, TooLong(what, std::to_string(body.size()), headSize));
    return false;
}

// The lines of a file on the drive, read as Add reads the default files (a
// missing file has none), without a head of the program's own (a root file
// that is a configuration's copy has one; the new file gets its own).
bool DriveLines(const std::string& name, ConfigFileKind kind, std::vector<std::string>& body, size_t headSize,
                CommandResult& r) {
    LineArray lines(kLineArrayLast + 1);
    // Reading starts at index headSize, where the first body line will stand in the new file, and
    // ends at kTemplateLast. The limit is thereby the same one FitsTemplate sets for host files.
    const ReadLinesResult read = ReadLines(name, lines, static_cast<int>(headSize), kTemplateLast);
    body.clear();
    // The body was cleared just before, so a missing file succeeds with no lines and the new file
    // holds its head alone.
    if (read.error == dos::kFileNotFound) return true;
    if (read.error) {
        Refuse(r, name + ": " + ErrorText(static_cast<int16_t>(read.error)));
        return false;
    }
    // Reading stopped at the last slot with text still to come, so the message can only say "more
    // than". Refusing here keeps the rest of the file from being dropped without a word.
    if (read.moreNonEmpty) {
        Refuse(r, TooLong(name, "more than " + std::to_string(kTemplateLast + 1 - static_cast<int>(headSize)), headSize));
        return false;
    }
    // The slots before headSize were never read into; the file's first line is in slot headSize.
    const auto first = lines.begin() + static_cast<long>(headSize);
    body.assign(first, first + read.linesRead);
    body.erase(body.begin(), body.begin() + static_cast<long>(OwnHeadSize(body, kind)));
    return true;
}

std::string NoRoom() {
    return "there are " + std::to_string(kMaxConfigs) + " configurations already, the most there can be";
}

// The two files' lines the new configuration takes, each without a head;
// `pair` the kept pair they came from, if any.
bool NewLines(const CommandArgs& args, bool fromHost, std::vector<std::string>& batch,
              std::vector<std::string>& driver, KeptPair& pair, CommandResult& r) {
    // The heads are built for number 1 and an empty title only to count their lines. AddNew builds
    // the real ones later, so a head must have the same number of lines whatever its number and
    // title.
    const size_t batchHead = BatchTemplateHead(1, "").size(), driverHead = DriverTemplateHead(1, "").size();
    if (fromHost) {
        const HostEncoding encoding = EncodingOf(args);
        const std::string autoexec = args.file("--autoexec"), config = args.file("--config");
        // The chain stops at the first refusal, batch file before driver file, so `r` tells of one
        // fault and the later file is not read.
        return HeadlessHostLines(autoexec, encoding, ConfigFileKind::Batch, batch, r) &&
               FitsTemplate(autoexec, batch, batchHead, r) &&
               HeadlessHostLines(config, encoding, ConfigFileKind::Driver, driver, r) &&
               FitsTemplate(config, driver, driverHead, r);
    }
    // --from-kept is tested before --freedos, so with both given the kept pair is the source. Only
    // this way fills `pair`, which AddNew needs to remove the pair's files.
    if (args.given("--from-kept"))
        return ChosenKeptPair(args.number("--from-kept"), pair, r) &&
               DriveLines(pair.batch, ConfigFileKind::Batch, batch, batchHead, r) &&
               DriveLines(pair.driver, ConfigFileKind::Driver, driver, driverHead, r);
    // A default RootPair names the usual root files; --freedos replaces both names with the pair
    // FreeDOS reads.
    RootPair root;
    if (args.given("--freedos") && !FreedosRootPairOf(kFreedosDriverFile, root, r)) return false;
    return DriveLines(root.batch, ConfigFileKind::Batch, batch, batchHead, r) &&
           DriveLines(root.driver, ConfigFileKind::Driver, driver, driverHead, r);
}

// The title, the room and the source lines are settled first, from a view of the catalogue, and
// only then is the catalogue loaded for writing. A refusal over any of them therefore comes before
// the change begins.
CommandResult AddNew(const CommandArgs& args, bool fromHost) {
    CommandResult r;
    std::string title;
    if (!NewTitle(args.value("--title").value_or(""), title, r)) return r;
    CatalogView view;
    if (!ViewCatalog(view, r)) return r;
    if (view.catalog.count >= kMaxConfigs) return Refuse(r, NoRoom());
    std::vector<std::string> batch, driver;
    KeptPair pair;
    if (!NewLines(args, fromHost, batch, driver, pair, r)) return r;

    ConfigCatalog cat;
    if (!LoadForWriting(cat, r)) return r;
    // Asked again because `cat` is loaded separately from the view and the count that matters is
    // its own. It also keeps n = count + 1 within kMaxConfigs, the last slot used.
    if (cat.count >= kMaxConfigs) return Refuse(r, NoRoom());
    // Slots count from 1 and the new configuration goes at the end: with 3 in the catalogue it
    // becomes number 4.
    const int n = cat.count + 1;
    cat.count = static_cast<int16_t>(n);
    cat.slots[n].setTitle(title);
    cat.slots[n].number = static_cast<int16_t>(n);
    // Read back from the slot, so the heads carry the title in the form the catalogue stores and
    // not as it was typed.
    const std::string padded = cat.slots[n].titleText();
    const std::string added = "added configuration " + std::to_string(n) + ": " + ShownTitle(cat.slots[n]);
    const std::string batchBytes = ConfigFileBytes(BatchTemplateHead(n, padded), batch);
    const std::string driverBytes = ConfigFileBytes(DriverTemplateHead(n, padded), driver);
    // From a kept pair, the new files, the catalogue and the removal of the pair go into one
    // change set. Done as separate steps, a stop between them could leave the pair both kept and
    // added, or neither.
    if (args.given("--from-kept")) {
        // The configuration and the pair's going, as a whole.
        ChangeSet changes = {{BatchFileName(n), batchBytes}, {DriverFileName(n), driverBytes},
                             {kCatalogFile, CatalogBytes(cat)}};
        // An entry without bytes stands for a file to remove. A kept pair may have only one of its
        // two files, and only a file that is there is entered.
        if (pair.hasBatch) changes.push_back({pair.batch, std::nullopt});
        if (pair.hasDriver) changes.push_back({pair.driver, std::nullopt});
        return Conclude(r, changes, added + "\nkept pair " + std::to_string(pair.number) + " (" + KeptPairFiles(pair) +
                                        ") is gone");
    }
    std::string fault;
    // WriteNewConfiguration gives its reason in `fault`, and the line saying the configuration was
    // added is printed only when it succeeds.
    if (!WriteNewConfiguration(cat, n, batchBytes, driverBytes, fault)) return Refuse(r, fault);
    r.out += added + "\n";
    return r;
}

}  // namespace

// The check gives the text of the first rule broken, or an empty string when the arguments will
// do. It asks for the title, then the encoding options, then both files, so AddNew can count on
// having them.
CommandEntry AddEntry() {
    return {.name = "add",
            .usage = {{"--title TITLE --autoexec FILE --config FILE [--charset NAME | --cp437]",
                       "a new configuration from two host text files\n(UTF-8; --charset: in NAME, any charset iconv knows,\n"
                       "such as WINDOWS-1252; --cp437: code page 437 as DOS\nwrote them)"}},
            .options = {{"--title", OptionKind::Value},
                        {"--autoexec", OptionKind::File},
                        {"--config", OptionKind::File},
                        kCharsetOption,
                        kCp437Option},
            .check = [](const CommandArgs& a) -> std::string {
                if (!a.given("--title")) return NeedsTitle(a);
                if (std::string rule = EncodingRule(a); !rule.empty()) return rule;
                return a.given("--autoexec") && a.given("--config") ? ""
                                                                    : "--autoexec FILE and --config FILE are needed";
            },
            .writes = AlwaysWrites,
            .run = [](const CommandArgs& a) { return AddNew(a, true); }};
}

// Shares AddNew with add and differs in passing fromHost as false, so the lines come from the
// drive. K may be left out after --from-kept, which is why that option is a flag or a number.
CommandEntry SaveCurrentEntry() {
    return {.name = "save-current",
            .usage = {{"--title TITLE [--from-kept [K]] [--freedos]", "a new configuration from the root files as they are\n(--from-kept: from kept pair K, AUTOEXEC.BKK and\nCONFIG.BKK, which then goes)"}},
            .options = {{"--title", OptionKind::Value},
                        {"--from-kept", OptionKind::FlagOrNumber},
                        {"--freedos", OptionKind::Flag}},
            .check = NeedsTitle,
            .writes = AlwaysWrites,
            .run = [](const CommandArgs& a) { return AddNew(a, false); },
            .rootPair = true};
}

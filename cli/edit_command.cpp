// edit N [--autoexec | --config] [--charset NAME | --cp437]: configuration
// N's files in the user's editor ($VISUAL, else $EDITOR, else vi), on host
// copies in UTF-8 (or the charset given). The drive is let go while the
// editor runs; the changed files are then replaced as set replaces them,
// unless a file changed on the drive meanwhile.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "cli/command_support.h"
#include "cli/command_table.h"
#include "cli/manage_commands.h"
#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "store/config_files.h"
#include "store/host_text.h"

namespace fs = std::filesystem;

namespace {

// One file being edited: the drive's bytes as they were read, the host copy.
struct EditedFile {
    std::string name;                  // on the drive
    std::optional<std::string> bytes;  // as read; none: the file was missing
    std::string copy;                  // the host copy's path
    std::string written;               // the copy's bytes before the editor ran
    bool changed = false;
};

struct EditSession {
    int number = 0;
    std::string folder;                // the host copies' folder
    std::vector<EditedFile> files;
    bool keep = false;                 // a refusal: the edited copies stay for the user

    ~EditSession() {
        std::error_code ec;
        if (!folder.empty() && !keep) fs::remove_all(folder, ec);
    }
};

// $VISUAL, else $EDITOR, else vi.
std::string EditorCommand() {
    for (const char* name : {"VISUAL", "EDITOR"})
        if (const char* v = std::getenv(name); v && *v) return v;
    return "vi";
}

// The editor run as a shell command line with the file's name as its
// argument; its exit status (128 + n after signal n), -1 when it could not
// be started. Like system(), the program ignores the terminal's interrupt
// and quit keys meanwhile: they are the editor's.
int RunEditor(const std::string& editor, const std::string& path) {
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const std::string line = editor + " \"$1\"";
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        ::execl("/bin/sh", "sh", "-c", line.c_str(), "sh", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    if (pid > 0) {
        int st = 0;
        pid_t got;
        while ((got = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        if (got == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return status;
}

// The host copy's bytes after the editor (what set reads is read again).
bool ReadHostFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kHostFileLimit) bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// With no drive held: each file in the editor, one after the other.
bool EditOffDrive(EditSession& s, CommandResult& r) {
    const std::string editor = EditorCommand();
    for (EditedFile& f : s.files) {
        const int status = RunEditor(editor, f.copy);
        if (status != 0) {
            Refuse(r, "the editor (" + editor + ") " +
                          (status < 0 ? std::string("could not be started")
                                      : "ended with status " + std::to_string(status)) +
                          " on " + f.copy + "; nothing changed");
            return false;
        }
        std::string now;
        if (!ReadHostFile(f.copy, now)) {
            Refuse(r, f.copy + ": cannot be read after the editor (" + std::string(std::strerror(errno)) +
                          "); nothing changed");
            return false;
        }
        f.changed = now != f.written;
    }
    for (const EditedFile& f : s.files)
        if (f.changed) return true;
    r.out += "nothing changed in configuration " + std::to_string(s.number) + "\n";
    return false;
}

// Holding the drive alone again: the changed files replaced as set
// replaces them, unless a file changed on the drive meanwhile.
CommandResult EditOnDrive(EditSession& s, const CommandArgs& args) {
    CommandResult r;
    ConfigCatalog cat;
    if (!LoadForWriting(cat, r) || !KnownNumber(cat, s.number, r)) {
        s.keep = true;
        return r;
    }
    CommandArgs set;
    set.numbers = {s.number};
    for (const char* encoding : {"--charset", "--cp437"})
        if (args.given(encoding)) set.options[encoding] = args.value(encoding);
    for (const EditedFile& f : s.files) {
        if (!f.changed) continue;
        std::string bytes;
        const int err = ReadWholeFile(f.name, bytes);
        const std::optional<std::string> now = err == dos::kFileNotFound ? std::nullopt : std::optional(bytes);
        if (err && err != dos::kFileNotFound) {
            s.keep = true;
            return Refuse(r, f.name + ": " + ErrorText(static_cast<int16_t>(err)) + "; nothing changed (the edited copy "
                                                                                      "is " + f.copy + ")");
        }
        if (now != f.bytes) {
            s.keep = true;
            return Refuse(r, DiskSpelling(f.name) + " changed on the drive while it was being edited; nothing changed "
                                                    "(the edited copy is " + f.copy + ")");
        }
        set.options[f.name == BatchFileName(s.number) ? "--autoexec" : "--config"] = f.copy;
    }
    r = SetFiles(set, "edited");
    if (r.status != 0) {
        s.keep = true;
        r.err += "boot-deck: the edited copies are in " + s.folder + "\n";
    }
    return r;
}

CommandResult RunEdit(const CommandArgs& args) {
    CommandResult r;
    CatalogView view;
    if (!ViewCatalog(view, r) || !KnownNumber(view.catalog, args.nth(0), r)) return r;
    auto s = std::make_shared<EditSession>();
    s->number = static_cast<int>(args.nth(0));
    const HostEncoding encoding = EncodingOf(args);

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/boot-deck-edit.XXXXXX";
    if (!::mkdtemp(folder.data())) return Refuse(r, folder + ": cannot be made (" + std::strerror(errno) + ")");
    s->folder = folder;
    for (bool batch : {true, false}) {
        if (args.given(batch ? "--config" : "--autoexec")) continue;
        EditedFile f;
        f.name = batch ? BatchFileName(s->number) : DriverFileName(s->number);
        // Before a first run, configuration 1 would be the root pair, which
        // the first run copies.
        const std::string from = view.firstRun ? (batch ? kRootBatchFile : kRootDriverFile) : f.name;
        std::string bytes;
        const int err = ReadWholeFile(from, bytes);
        if (err && err != dos::kFileNotFound) return Refuse(r, from + ": " + ErrorText(static_cast<int16_t>(err)));
        if (!err) f.bytes = bytes;
        std::string error;
        if (!HostCopyBytes(f.bytes.value_or(""), encoding, f.written, error))
            return Refuse(r, DiskSpelling(f.name) + ": " + error + "; nothing changed");
        f.copy = folder + "/" + DiskSpelling(f.name);
        if (!WriteHostFile(f.copy, f.written, error)) return Refuse(r, error);
        s->files.push_back(std::move(f));
    }
    r.offDrive = [s](CommandResult& result) { return EditOffDrive(*s, result); };
    r.again = [s, args] { return EditOnDrive(*s, args); };
    return r;
}

}  // namespace

CommandEntry EditEntry() {
    return {.name = "edit",
            .usage = {{"N [--autoexec | --config] [--charset NAME | --cp437]",
                       "N's files (default: both) in $VISUAL, $EDITOR or vi,\non UTF-8 host copies; the changed ones replaced as\n"
                       "set replaces them"}},
            .options = {{"--autoexec", OptionKind::Flag}, {"--config", OptionKind::Flag}, kCharsetOption, kCp437Option},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .check = [](const CommandArgs& a) -> std::string {
                if (a.given("--autoexec") && a.given("--config")) return "give --autoexec or --config, once";
                return EncodingRule(a);
            },
            // It reads first, sharing the drive; it holds it alone again once
            // the editor is done.
            .writes = NeverWrites,
            .run = RunEdit};
}

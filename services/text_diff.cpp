/*
 * Writes both texts to temporary files, spawns diff on them and collects its standard output
 * through a pipe. The pipe is drained before the child is waited for, and the exit status then
 * decides whether the collected text is kept or replaced by an error. The temporary files belong
 * to local objects, so they exist until the function returns.
 */
#include "services/text_diff.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// A temporary file holding `text`, removed with the object.
struct TempText {
    std::string path;
    bool ok = false;
    explicit TempText(const std::string& text) {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/boot-deck-diff-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) return;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            // A write may take only part of the text or be interrupted by a signal, so the loop
            // carries on from `done`.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ok = ::close(fd) == 0 && done == text.size();
    }
    ~TempText() {
        // mkstemp fills in the X's in place, so a path that still holds them names no created
        // file.
        if (path.find("XXXXXX") == std::string::npos) ::unlink(path.c_str());
    }
    TempText(const TempText&) = delete;
    TempText& operator=(const TempText&) = delete;
};

}  // namespace

TextDiff UnifiedDiff(const std::string& a, const std::string& b, const std::string& labelA,
                     const std::string& labelB) {
    TextDiff result;
    TempText fa(a), fb(b);
    if (!fa.ok || !fb.ok) {
        result.error = std::string("cannot write a temporary file: ") + std::strerror(errno);
        return result;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot run diff: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> args = {"diff", "-u", "--label", labelA, "--label", labelB, fa.path, fb.path};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "diff", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        result.error = std::string("cannot run diff: ") + std::strerror(spawned);
        return result;
    }
    char buffer[65536];
    // Reading to end of file before waitpid keeps diff from blocking on a full pipe. End of file
    // comes only because the parent has closed its own write end above.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // diff exits with 0 for equal texts and 1 for different ones. Anything higher, or death by a
    // signal, leaves status at its initial 2.
    if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        result.status = WEXITSTATUS(status);
    } else {
        result.error = "diff failed";
        result.out.clear();
    }
    return result;
}

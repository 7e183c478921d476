// FatImage's mtools runner: each tool a process of its own with an
// argument vector, its output read while it runs, killed with its process
// group past its time.
#include "platform/drive/fat_image.h"
#include "platform/drive/fat_image_detail.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "codes/dos_errors.h"

using namespace fat;

namespace {

double now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int msUntil(double deadline) {
    double left = deadline - now();
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

// Reads the children's pipes to their ends, or until `deadline` (false
// then).
bool drain(std::vector<pollfd>& fds, const std::vector<std::string*>& sinks, double deadline) {
    size_t open = fds.size();
    char buf[4096];
    while (open > 0) {
        int ms = msUntil(deadline);
        if (ms == 0) return false;
        int n = ::poll(fds.data(), fds.size(), ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(buf, static_cast<size_t>(got));
            }
        }
    }
    return true;
}

// Waits for the child until `deadline`; past it the child's whole process
// group is killed. Its exit status, -1 when it did not exit by itself. The
// wait is on a pidfd, readable once the child has ended (where there is
// none, the child is looked at every millisecond).
int reap(pid_t pid, double deadline, bool& timedOut) {
    timedOut = false;
    int status = 0;
    OwnedFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    while (true) {
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (got < 0 && errno != EINTR) return -1;
        if (got != 0) continue;
        const int ms = msUntil(deadline);
        if (ms == 0) break;
        pollfd p = {ended.get(), POLLIN, 0};
        if (ended.get() < 0 || (::poll(&p, 1, ms) < 0 && errno != EINTR)) ::usleep(1000);
    }
    timedOut = true;
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return -1;
}

}  // namespace

FatImage::Child FatImage::start(const char* tool, std::vector<std::string> args, int fd) {
    lookForOtherChanges();
    if (++calls_ == failCall) {
        Child c;
        c.early.err = "injected fault";
        return c;
    }
    std::vector<std::string> argv = {tool, "-i", imageArg_};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(tools_[tool], std::move(argv), fd);
}

std::vector<FatImage::Child> FatImage::startAll(std::vector<Call> calls) {
    lookForOtherChanges();
    std::vector<Child> out(calls.size());
    std::vector<std::thread> helpers;
    // Each start waits for its child to begin, so all but the last start
    // on threads of their own, which leave signals to the main thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (++calls_ == failCall) {
            out[i].early.err = "injected fault";
            continue;
        }
        std::vector<std::string> argv = {calls[i].tool, "-i", imageArg_};
        argv.insert(argv.end(), calls[i].args.begin(), calls[i].args.end());
        const std::string program = tools_[calls[i].tool];
        const int fd = calls[i].fd;
        if (i + 1 < calls.size())
            helpers.emplace_back([this, &out, i, program, argv, fd] { out[i] = spawn(program, argv, fd); });
        else
            out[i] = spawn(program, argv, fd);
    }
    for (std::thread& t : helpers) t.join();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return out;
}

FatImage::Run FatImage::run(const char* tool, std::vector<std::string> args, int fd) {
    std::vector<Child> one;
    one.push_back(start(tool, std::move(args), fd));
    return finish(one).front();
}

FatImage::Child FatImage::spawn(const std::string& program, std::vector<std::string> argv, int fd, int outputFd,
                                bool lockToo) {
    Child c;
    Run& r = c.early;
    c.tool = argv[0];
    const char* tool = c.tool.c_str();
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<char*> cenv;
    for (auto& e : env_) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // A descriptor among the child's own numbers would be overwritten by the
    // ones before it: given from a copy above them.
    OwnedFd high;
    if (fd >= 0 && fd <= kChildLockFd) {
        high.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 10));
        if (high.get() < 0) {
            r.err = std::string(tool) + ": " + std::strerror(errno);
            return c;
        }
        fd = high.get();
    }
    // The output goes to pipes read while the child runs, or to the file
    // `outputFd` (which never makes it wait; the errors then go nowhere).
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (outputFd < 0 && ::pipe2(out, O_CLOEXEC) != 0) {
        r.err = std::string(tool) + ": " + std::strerror(errno);
        return c;
    }
    if (outputFd < 0 && ::pipe2(err, O_CLOEXEC) != 0) {
        r.err = std::string(tool) + ": " + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return c;
    }
    OwnedFd outRead(out[0]), outWrite(out[1]), errRead(err[0]), errWrite(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) {
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    auto step = [&rc](int result) {
        if (rc == 0) rc = result;
    };
    step(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0));
    step(posix_spawn_file_actions_adddup2(&actions, outputFd >= 0 ? outputFd : outWrite.get(), 1));
    if (outputFd >= 0)
        step(posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0));
    else
        step(posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2));
    if (fd >= 0) step(posix_spawn_file_actions_adddup2(&actions, fd, kChildFd));
    // A run killed while mtools works leaves the lock held until it ends, so
    // the next start cannot read the image half-way through a change. The
    // child reaches the image through this descriptor too (imageArg_).
    if (lockToo) step(posix_spawn_file_actions_adddup2(&actions, fd_, kChildLockFd));
    // Own process group: terminal signals (a hang-up) never stop it half-way.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    step(posix_spawnattr_setsigdefault(&attr, &all));
    step(posix_spawnattr_setsigmask(&attr, &none));
    step(posix_spawnattr_setpgroup(&attr, 0));
    step(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        r.err = std::string(tool) + ": " + std::strerror(rc);
        return c;
    }
    c.pid = pid;
    c.out = outRead.fd;
    c.err = errRead.fd;
    outRead.fd = errRead.fd = -1;
    return c;
}

std::vector<FatImage::Run> FatImage::finish(std::vector<Child>& children) {
    const double deadline = now() + callSeconds;
    // Every child's output read at once: one waiting on a full pipe never
    // holds up another.
    std::vector<pollfd> fds;
    std::vector<std::string*> sinks;
    std::vector<Run> runs(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        Child& c = children[i];
        runs[i] = c.early;
        for (auto [fd, sink] : {std::pair{c.out, &runs[i].out}, {c.err, &runs[i].err}}) {
            if (fd < 0) continue;
            fds.push_back({fd, POLLIN, 0});
            sinks.push_back(sink);
        }
    }
    const bool drained = drain(fds, sinks, deadline);
    for (size_t i = 0; i < children.size(); ++i) {
        Child& c = children[i];
        if (c.out >= 0) ::close(c.out);
        if (c.err >= 0) ::close(c.err);
        c.out = c.err = -1;
        if (c.pid < 0) continue;
        bool timedOut = false;
        runs[i].status = reap(c.pid, drained ? deadline : now(), timedOut);
        c.pid = -1;
        if (timedOut) runs[i].err += c.tool + ": ended after " + std::to_string(callSeconds) + " s\n";
    }
    // What the children changed is this program's own.
    noteOwnChanges();
    return runs;
}

int FatImage::errorOf(const Run& r, bool writing) const {
    if (r.status == 0) return 0;
    if (r.err.find("Disk full") != std::string::npos || r.err.find("No space") != std::string::npos)
        return dos::kWriteFault;
    if (writing && (r.err.find("Read-only") != std::string::npos || r.err.find("ermission denied") != std::string::npos))
        return dos::kWriteProtected;
    if (r.err.find("not found") != std::string::npos) return dos::kFileNotFound;
    return dos::kGeneralFailure;
}

std::string FatImage::dosPath(const Folder& folder, std::string_view name) const {
    std::string p = "::/";
    for (const auto& part : folder) p += part + "/";
    return p + std::string(name);
}

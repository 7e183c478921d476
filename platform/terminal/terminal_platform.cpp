// Terminal platform: taking the terminal over and giving it back, input,
// time, sound and the ways out. The drawing is in terminal_screen.cpp.
#include "platform/terminal/terminal_platform.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/drive/fat_image.h"
#include "platform/pc_keys.h"
#include "platform/restart_command.h"
#include "platform/terminal/screen_presenter.h"
#include "platform/terminal/terminfo.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace fs = std::filesystem;

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr double kEscapeDelay = 0.025;   // a lone ESC is the Esc key after this
constexpr int kKeyCodeGap = 128;        // unnamed key codes that end the scan of the key table
constexpr int kPressProbes = 3;          // idle waits after a press that wake for a repeat
constexpr double kPasteDelay = 0.5;      // a paste whose end mark has not come ends after this
constexpr const char* kPasteOn = "\x1b[?2004h";
constexpr const char* kPasteOff = "\x1b[?2004l";
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// What the signal handlers need to give the terminal back. Signal handlers
// can reach nothing else, so this is the one piece of state outside the
// platform object; it is written before the handlers are installed and read
// only with async-signal-safe calls.
struct SignalRestore {
    int fd = -1;
    termios saved{};
    termios program{};   // the modes the program runs in, set again after a stop
    char reset[512] = {};
    size_t resetLength = 0;
    volatile sig_atomic_t active = 0;
};
SignalRestore gRestore;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

// The handlers run on a stack of their own, so that a stack overflow can
// still give the terminal back.
alignas(16) char gSignalStack[64 * 1024];

// Every signal whose default action ends the process (the real-time ones
// too). SIGPIPE and SIGXFSZ are ignored instead: a write to a closed pipe or
// beyond the file-size limit is an error the caller sees.
constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ, SIGTSTP};   // Ctrl+Z is a key

void OnEndingSignal(int sig) {
    if (gRestore.active) {
        gRestore.active = 0;
        ssize_t ignored = write(gRestore.fd, gRestore.reset, gRestore.resetLength);
        (void)ignored;
        tcsetattr(gRestore.fd, TCSANOW, &gRestore.saved);
    }
    RemovePendingTempFiles();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnResize(int) { gResized = 1; }
void OnContinue(int) { gContinued = 1; }

template <typename F>
void ForEachEndingSignal(F f) {
    for (int sig : kEndingSignals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

}  // namespace

// The handlers first, then the stack they run on: a stack overflow can
// only give the terminal back from a stack of its own.
bool TerminalPlatform::installSignals(std::string& error) {
    auto failed = [&](const char* what, int err) {
        error = std::string("cannot take the terminal over (") + what + ": " + std::strerror(err) + ")";
        return false;
    };
    stack_t st{};
    st.ss_sp = gSignalStack;
    st.ss_size = sizeof gSignalStack;
    if (int err = fault(TerminalCall::SignalStack); err != 0) return failed("sigaltstack", err);
    if (sigaltstack(&st, nullptr) != 0) return failed("sigaltstack", errno);

    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    ForEachEndingSignal([&](int sig) { sigaddset(&sa.sa_mask, sig); });
    sa.sa_flags = SA_ONSTACK;
    sa.sa_handler = OnEndingSignal;
    int err = fault(TerminalCall::Signals);
    ForEachEndingSignal([&](int sig) {
        if (err == 0 && sigaction(sig, &sa, nullptr) != 0) err = errno;
    });
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_RESTART;
    sa.sa_handler = OnResize;
    if (err == 0 && sigaction(SIGWINCH, &sa, nullptr) != 0) err = errno;
    sa.sa_handler = OnContinue;
    if (err == 0 && sigaction(SIGCONT, &sa, nullptr) != 0) err = errno;
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = 0;
    for (int sig : kIgnoredSignals)
        if (err == 0 && sigaction(sig, &sa, nullptr) != 0) err = errno;
    if (err != 0) return failed("sigaction", err);
    return true;
}

namespace {

bool StartsWith(const char* s, std::string_view prefix) {
    return s != nullptr && std::string_view(s).starts_with(prefix);
}

// Program text (code page 437) for the host terminal, with host line ends.
std::string HostText(std::string_view text, bool utf8) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c < 0x80 || !utf8) {
            out += c < 0x80 ? static_cast<char>(c) : Cp437Ascii(c);
            continue;
        }
        char32_t u = Cp437ToUnicode(c);
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

// The bytes hold a cursor position report, ESC [ row ; col R.
bool HasPositionReport(std::string_view s) {
    for (size_t at = s.find("\x1b["); at != std::string_view::npos; at = s.find("\x1b[", at + 1)) {
        size_t i = at + 2;
        int digits = 0, parts = 0;
        for (; i < s.size(); ++i) {
            if (s[i] >= '0' && s[i] <= '9') {
                ++digits;
            } else if (s[i] == ';' && digits > 0 && parts == 0) {
                parts = 1;
                digits = 0;
            } else {
                break;
            }
        }
        if (i < s.size() && s[i] == 'R' && parts == 1 && digits > 0) return true;
    }
    return false;
}

// GNU screen, while mouse reporting is on, holds a lone ESC until the next
// key comes and then passes both together (Alt with that key): under it the
// mouse stays off unless asked for. Screen sets STY in its windows; a tmux
// started inside it inherits STY but sets TMUX and, unless told otherwise,
// a terminal type of its own.
bool UnderGnuScreen(const char* term) {
    const char* sty = std::getenv("STY");
    if (sty == nullptr || *sty == '\0') return false;
    const char* tmux = std::getenv("TMUX");
    return tmux == nullptr || *tmux == '\0' || StartsWith(term, "screen");
}

}  // namespace

std::unique_ptr<TerminalPlatform> TerminalPlatform::open(const fs::path& root,
                                                         const fs::path& startDir,
                                                         std::string& error) {
    return open(root, startDir, error, nullptr);
}

std::unique_ptr<TerminalPlatform> TerminalPlatform::open(const fs::path& root,
                                                         const fs::path& startDir,
                                                         std::string& error,
                                                         std::unique_ptr<FatImage> image,
                                                         TerminalFaultHook faults) {
    std::unique_ptr<TerminalPlatform> p(new TerminalPlatform(root, startDir, std::move(image)));
    p->faults_ = std::move(faults);
    if (!p->start(error)) return nullptr;   // the destructor gives the terminal back
    return p;
}

TerminalPlatform::TerminalPlatform(const fs::path& root, const fs::path& startDir,
                                   std::unique_ptr<FatImage> image)
    : drive_(root, std::move(image), true), startDir_(startDir) {
    drive_.setCurrentHostDir(startDir);
    video_.resize(static_cast<size_t>(kScreenRows) * kScreenCols * 2);
    for (size_t i = 0; i < video_.size(); i += 2) {
        video_[i] = ' ';
        video_[i + 1] = 0x07;
    }
    startTime_ = now();
}

TerminalPlatform::~TerminalPlatform() {
    restoreTerminal(false);
    if (screen_) delscreen(screen_);
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    else if (fd_ >= 0) close(fd_);
}

bool TerminalPlatform::start(std::string& error) {
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = KeyDecoder(utf8_);

    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")";
        return false;
    }
    if (tcgetattr(fd_, &gRestore.saved) != 0) {
        error = std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = "the terminal type is not known (TERM is not set)";
        return false;
    }
    // A terminal that cannot place the cursor would get every row on its last line.
    int setupError = 0;
    if (setupterm(term, fd_, &setupError) == OK) {
        const bool addressable = !Capability("cup").empty();
        del_curterm(cur_term);
        if (!addressable) {
            error = std::string("the terminal type '") + term + "' cannot place the cursor: no terminal to draw on";
            return false;
        }
    }
    if (drive_.lock(DriveLock::Exclusive) != 0) {
        error = "the drive (" + drive_.root().string() + ") is in use by another boot-deck";
        return false;
    }
    out_ = fdopen(fd_, "w");
    if (!out_) {
        error = std::string("cannot open the terminal (") + std::strerror(errno) + ")";
        return false;
    }
    int err = fault(TerminalCall::InputDescriptor);
    const int inFd = err != 0 ? -1 : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (inFd < 0 && err == 0) err = errno;
    in_ = inFd >= 0 ? fdopen(inFd, "r") : nullptr;
    if (!in_) {
        if (err == 0) err = errno;
        if (inFd >= 0) close(inFd);
        error = std::string("cannot open the terminal (") + std::strerror(err) + ")";
        return false;
    }
    use_tioctl(TRUE);
    screen_ = newterm(term, out_, in_);
    if (!screen_) {
        error = std::string("the terminal type '") + term + "' is not known";
        return false;
    }
    set_term(screen_);
    open_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    typeahead(-1);

    if (!setRawMode(error)) return false;
    def_prog_mode();

    // For a terminal that claims more than it has.
    const char* kind = std::getenv("BOOTDECK_TERMINAL");
    plain_ = kind != nullptr && strcasecmp(kind, "plain") == 0;
    setUpColours();
    setUpKeys();
    setUpCursorShapes();
    setUpPresenter();
    // The Linux console has no margins and older ones print the question;
    // a plain terminal is not asked.
    askMargins_ = !StartsWith(term, "linux") && !plain_;

    const char* mouseEnv = std::getenv("BOOTDECK_MOUSE");
    const bool mouseOff = mouseEnv != nullptr && strcasecmp(mouseEnv, "off") == 0;
    const bool mouseOn = mouseEnv != nullptr && strcasecmp(mouseEnv, "on") == 0;
    mouseAvailable_ = !mouseOff && (mouseOn || !UnderGnuScreen(term)) &&
                      (!Capability("kmous").empty() || StartsWith(term, "xterm"));

    prepareReset();
    if (!installSignals(error)) return false;
    writeTty(inputModesOn_);
    if (mouseAvailable_) writeTty(kMouseOn);
    if (askMargins_) writeTty(std::string(lrmargins::kAskMode) + lrmargins::kAskClass);
    checkSize();
    return true;
}

// Every byte as it comes: no flow control, no translation, no echo. The
// modes are read back, since the terminal may take only some of them.
bool TerminalPlatform::setRawMode(std::string& error) {
    termios t{};
    int err = fault(TerminalCall::RawMode);
    if (err == 0 && tcgetattr(fd_, &t) != 0) err = errno;
    if (err == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        termios now{};
        if (tcsetattr(fd_, TCSANOW, &t) != 0 || tcgetattr(fd_, &now) != 0) err = errno;
        else if ((now.c_lflag & (ICANON | ISIG | ECHO)) != 0 || (now.c_iflag & (IXON | ICRNL)) != 0) err = EINVAL;
    }
    if (err != 0) {
        error = std::string("cannot set the terminal's modes (") + std::strerror(err) + ")";
        return false;
    }
    gRestore.program = t;
    return true;
}

void TerminalPlatform::setUpKeys() {
    // Keys of the terminal's description, matched by their names. ncurses
    // builds its key table when keypad mode is first turned on; the terminal
    // stays in its normal cursor-key mode.
    keypad(stdscr, TRUE);
    keypad(stdscr, FALSE);
    // Past ncurses' own codes the terminal's extended keys follow with small
    // gaps; the scan ends after a long run of codes without a name.
    int lastNamed = KEY_MAX;
    for (int code = KEY_MIN; code <= lastNamed + kKeyCodeGap; ++code) {
        const char* name = keyname(code);
        if (name != nullptr) lastNamed = std::max(lastNamed, code);
        KeyEvent key;
        if (name == nullptr || !PcKeyForKeyName(name, key)) continue;
        for (int n = 0;; ++n) {
            char* seq = keybound(code, n);
            if (seq == nullptr) break;
            decoder_.addSequence(seq, key);
            std::free(seq);
        }
    }
}

void TerminalPlatform::setUpCursorShapes() {
    const char* term = std::getenv("TERM");
    std::string ss = Capability("Ss");
    if (!ss.empty()) {
        shapeBlock_ = tiparm(ss.c_str(), 1);
        shapeUnderline_ = tiparm(ss.c_str(), 3);
        shapeReset_ = Capability("Se");
        if (shapeReset_.empty()) shapeReset_ = tiparm(ss.c_str(), 0);
    } else if (StartsWith(term, "xterm") || StartsWith(term, "tmux") || StartsWith(term, "screen") ||
               StartsWith(term, "rxvt-unicode") || StartsWith(term, "st") ||
               StartsWith(term, "alacritty") || StartsWith(term, "foot") || StartsWith(term, "kitty")) {
        shapeBlock_ = "\x1b[1 q";
        shapeUnderline_ = "\x1b[3 q";
        shapeReset_ = "\x1b[0 q";
    } else if (StartsWith(term, "linux")) {
        shapeBlock_ = "\x1b[?6c";
        shapeUnderline_ = "\x1b[?2c";
        shapeReset_ = "\x1b[?0c";
    }
}

void TerminalPlatform::prepareReset() {
    // Application keypad, so that the grey Enter arrives as Enter; bracketed
    // paste, so that a paste is known as one.
    inputModesOn_ = Capability("smkx") + kPasteOn;
    inputModesOff_ = kPasteOff + Capability("rmkx");
    std::string reset;
    if (mouseAvailable_) reset += kMouseOff;
    reset += inputModesOff_;
    reset += shapeReset_;
    // The whole screen as the scroll region, margins off: a scroll may be under way.
    if (Capability("csr").starts_with("\x1b[")) reset += "\x1b[r";
    if (askMargins_) reset += lrmargins::kModeOff;
    reset += Capability("smam");   // the presenter draws with automatic margins off
    reset += Capability("cnorm");
    reset += Capability("sgr0");
    reset += tabStopClear_;
    reset += Capability("rmcup");
    clearScreen_ = Capability("sgr0") + Capability("clear");
    if (Capability("clear").empty()) clearScreen_ += "\x1b[H\x1b[2J";
    size_t n = std::min(reset.size(), sizeof(gRestore.reset));
    std::memcpy(gRestore.reset, reset.data(), n);
    gRestore.resetLength = n;
    gRestore.fd = fd_;
    gRestore.active = 1;
}

void TerminalPlatform::writeTty(std::string_view bytes) {
    if (fd_ < 0) return;
    fflush(out_);
    while (!bytes.empty()) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

bool TerminalPlatform::takeContinued() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}

void TerminalPlatform::resumeAfterStop() {
    // Whatever ran while the program was stopped may have changed the modes
    // and the screen: set them again and redraw everything. A terminal that
    // no longer takes them is lost: the program ends as on a hang-up.
    if (tcsetattr(fd_, TCSANOW, &gRestore.program) != 0) raise(SIGHUP);
    writeTty(Capability("smcup"));
    writeTty(inputModesOn_);
    if (mouseAvailable_) writeTty(kMouseOn);
    shownShape_ = -1;
    cursorKnown_ = false;
    termRows_ = 0;   // the size is read again, and everything drawn anew
}

bool TerminalPlatform::takeResize() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

// --- keyboard and mouse

bool TerminalPlatform::peekKey(KeyEvent& key) { return keys_.peek(key); }

KeyEvent TerminalPlatform::readKey() {
    KeyEvent k;
    while (!keys_.pop(k)) idle();
    return k;
}

uint8_t TerminalPlatform::keyboardFlags() { return keys_.flags(); }

MouseResetInfo TerminalPlatform::mouseReset() {
    if (!mouseAvailable_) return {};
    return {true, false, 0xFFFF, 3};
}

void TerminalPlatform::take(const InputEvent& e) {
    // While the screen cannot be seen nothing reaches the program: keys are
    // dropped with a bell, mouse reports dropped.
    checkSize();
    if (tooSmall()) {
        if (e.kind == InputEvent::Kind::Key) keyDropped_ = true;
        return;
    }
    switch (e.kind) {
    case InputEvent::Kind::Key:
        if (!keys_.push(e.key)) keyDropped_ = true;
        break;
    case InputEvent::Kind::MousePress:
        if (!mouseAvailable_) break;
        // A press beyond the 80 x 25 screen (in a larger terminal) is ignored.
        if (e.row < 1 || e.row > kScreenRows || e.col < 1 || e.col > kScreenCols) break;
        mouse_.press(e.button, e.row, e.col);
        pressProbes_ = kPressProbes;
        break;
    case InputEvent::Kind::MouseRelease: {
        uint16_t button = e.button & mouse_.buttonsDown();
        if (mouseAvailable_ && button) mouse_.release(button, e.row, e.col);
        break;
    }
    case InputEvent::Kind::MouseMove:
        if (mouseAvailable_ && mouse_.buttonsDown()) mouse_.move(e.row, e.col);
        break;
    }
}

// Typed keys are taken only as the keyboard buffer has room: a key for
// which there is none stays decoded in the decoder, and nothing more is
// read, so what follows waits in the terminal's buffer. The one exception
// is a held key. Its repeats are keys without a character, each the same as
// the last key waiting; one found while the buffer is full is dropped, so a
// held key stops at most a buffer's keys after it is let go. Characters,
// whether typed, typed ahead or sent by a program, are never dropped.
bool TerminalPlatform::deliver() {
    bool any = false;
    InputEvent e;
    while (decoder_.peek(e)) {
        if (e.kind == InputEvent::Kind::Key && !e.key.pasted && keys_.room() == 0 && !tooSmall()) {
            if (!keys_.repeatsLast(e.key)) break;
            keyDropped_ = true;
        } else {
            take(e);
            any = true;
        }
        decoder_.next(e);
    }
    return any;
}

bool TerminalPlatform::inputReadable() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool TerminalPlatform::readInput() {
    bool any = false;
    // Each typed key is at least a byte: reading no more bytes than there
    // is room for never decodes a key too many, short of a sequence begun
    // earlier. With no room, a byte at a time: enough to find a repeat.
    // A paste's keys take no room.
    for (bool first = true; !decoder_.hasEvent(); first = false) {
        if (!first && !inputReadable()) break;
        char buf[4096];
        const size_t budget = decoder_.inPaste() ? sizeof buf : std::clamp<size_t>(keys_.room(), 1, sizeof buf);
        ssize_t n = read(fd_, buf, budget);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (n <= 0) {
            // The terminal is gone: end as a hang-up does.
            raise(SIGHUP);
            break;
        }
        decoder_.feed(std::string_view(buf, static_cast<size_t>(n)));
        takeAnswers();
        escDeadline_ = now() + (decoder_.inPaste() ? kPasteDelay : kEscapeDelay);
        any = deliver() || any;
    }
    return any;
}

void TerminalPlatform::takeAnswers() {
    // Only the first answer of each kind to a question asked: a multiplexer
    // may pass on the outer terminal's answer after its own.
    int mode = 0, value = 0;
    while (decoder_.takeModeReport(mode, value)) {
        if (mode != 69 || marginsAnswered_ || !askMargins_) continue;
        marginsAnswered_ = true;
        if (value == 1 || value == 2) presenter_->setLeftRightMargins(true);
    }
    int deviceClass = 0;
    while (decoder_.takeDeviceClass(deviceClass)) {
        if (classAnswered_ || !askMargins_) continue;
        classAnswered_ = true;
        if (deviceClass >= lrmargins::kColumnEditsClass) presenter_->setColumnEdits(true);
    }
}

bool TerminalPlatform::waitInput(double seconds) {
    // Keys decoded earlier go in first, as far as there is room now.
    bool any = deliver();
    const bool reading = !decoder_.hasEvent();
    if (any) seconds = 0;
    const double t = now();
    double until = seconds < 0 ? -1 : t + seconds;
    if (decoder_.waiting() && reading) until = until < 0 ? escDeadline_ : std::min(until, escDeadline_);
    int ms = until < 0 ? -1 : static_cast<int>(std::ceil(std::max(0.0, until - t) * 1000.0));
    // SIGWINCH and SIGCONT stay blocked until the wait itself, so a resize
    // or a resume that comes after the last look still ends the wait.
    sigset_t wake, old;
    sigemptyset(&wake);
    sigaddset(&wake, SIGWINCH);
    sigaddset(&wake, SIGCONT);
    sigprocmask(SIG_BLOCK, &wake, &old);
    // While a key waits for room the terminal is not read: only a hang-up wakes.
    pollfd p{fd_, static_cast<short>(reading ? POLLIN : 0), 0};
    int r = 0;
    if (!gResized && !gContinued) {
        timespec ts{ms / 1000, (ms % 1000) * 1000000L};
        r = ppoll(&p, 1, ms < 0 ? nullptr : &ts, &old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (r > 0) {
        if (p.revents & POLLIN) any = readInput() || any;
        else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) raise(SIGHUP);
    }
    // What is held back ends at its delay, unless more of it is still to be
    // read (bytes left in the terminal while the buffer was full).
    if (decoder_.waiting() && now() >= escDeadline_ && !decoder_.hasEvent() && !inputReadable()) {
        decoder_.expire();
        any = deliver() || any;
    }
    if (keyDropped_) {   // one bell for the keys of a burst that were dropped
        keyDropped_ = false;
        writeTty("\a");
    }
    return any;
}

// The idle wait blocks until input unless something pending changes without
// it: mouse events still to be shown to a poll (a quick click's release), or
// a held button that a widget repeats. A widget repeats by a timed wait while
// the button is down (the scroll bar's arrows); the first few idle waits
// after a press wake so that it can get there.
double TerminalPlatform::idleLimit() {
    const bool held = mouse_.buttonsDown() != 0;
    if (!held) heldRepeats_ = false;
    const bool probe = pressProbes_ > 0;
    if (probe) --pressProbes_;
    if (mouse_.pending()) return 0;
    if (held && (heldRepeats_ || probe)) return 0.010;
    return -1;
}

void TerminalPlatform::noteTimedWait() {
    if (mouse_.buttonsDown()) heldRepeats_ = true;
}

void TerminalPlatform::idle() {
    // A poll just before this wait may have brought news the program acts on
    // after it: then the wait only looks.
    const bool fresh = mouse_.noteIdle();
    drive_.endWrite();   // a reader may look while the user thinks
    present();
    waitInput(fresh ? 0 : idleLimit());
}

// --- time and sound

double TerminalPlatform::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9 - startTime_;
}

double TerminalPlatform::clockSeconds() { return now(); }

uint32_t TerminalPlatform::biosTicks() {
    return static_cast<uint32_t>(static_cast<uint64_t>(now() * kTicksPerSecond));
}

void TerminalPlatform::waitTickChange() {
    noteTimedWait();
    present();
    const uint32_t t = biosTicks();
    while (biosTicks() == t) {
        double next = (static_cast<double>(t) + 1.0) / kTicksPerSecond;
        waitInput(next - now());
    }
}

void TerminalPlatform::sleepUntil(double seconds) {
    noteTimedWait();
    present();
    while (now() < seconds) {
        if (waitInput(seconds - now())) return;
    }
}

void TerminalPlatform::sound(SoundKind, int) { writeTty("\a"); }

// --- the ways out

void TerminalPlatform::drainInput() {
    if (fd_ < 0) return;
    // Mouse reports are on their way while a button is down or a sequence
    // is half read; answers while either request is unanswered. Those are
    // read up to the answer to a cursor position request where the terminal
    // has one (it answers after everything sent before), else until the
    // line is quiet. What is left goes.
    const bool mouseInFlight = mouseAvailable_ && (mouse_.buttonsDown() != 0 || decoder_.waiting());
    const bool answersDue = askMargins_ && (!marginsAnswered_ || !classAnswered_);
    const bool inFlight = mouseInFlight || answersDue;
    const std::string ask = inFlight ? Capability("u7") : std::string();
    writeTty(std::string(mouseAvailable_ ? kMouseOff : "") + ask);
    const double until = now() + 0.3;
    std::string tail;
    while (inFlight && now() < until) {
        pollfd p{fd_, POLLIN, 0};
        const int wait = ask.empty() ? 30 : static_cast<int>(std::ceil((until - now()) * 1000));
        if (poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
        char buf[256];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        if (ask.empty()) continue;
        tail.append(buf, static_cast<size_t>(n));
        if (HasPositionReport(tail)) break;
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
    tcflush(fd_, TCIFLUSH);
}

void TerminalPlatform::restoreTerminal(bool clearScreen) {
    if (!open_) return;
    open_ = false;
    drainInput();
    std::string out;
    if (presenter_) presenter_->releaseRegion(out, termRows_);
    if (presenter_ && presenter_->leftRightMargins()) out += lrmargins::kModeOff;   // set before a stop, perhaps
    out += inputModesOff_;
    if (shownShape_ >= 0) out += shapeReset_;
    out += cursorVisible_;
    // What ncurses' endwin would send, without waking its drawing code: the
    // cursor to the bottom row's start, plain style, the normal screen.
    const std::string cup = Capability("cup");
    if (!cup.empty() && termRows_ > 0) out += tiparm(cup.c_str(), termRows_ - 1, 0);
    out += Capability("sgr0");
    out += tabStopClear_;
    out += Capability("rmcup");
    writeTty(out);
    tcsetattr(fd_, TCSANOW, &gRestore.saved);
    gRestore.active = 0;
    if (clearScreen) writeTty(clearScreen_);
}

// What the image refused and why, and what it noted, once the terminal
// is given back.
void TerminalPlatform::reportDrive() const {
    const FatImage* image = drive_.image();
    if (!image) return;
    if (!image->refusal().empty()) std::fprintf(stderr, "boot-deck: %s\n", image->refusal().c_str());
    for (const std::string& line : image->notices()) std::fprintf(stderr, "boot-deck: %s\n", line.c_str());
}

void TerminalPlatform::endProgram(int status, std::string_view message) {
    restoreTerminal(status == kExitQuit);
    if (!message.empty()) {
        FILE* f = status == kExitQuit ? stdout : stderr;
        std::fputs(HostText(message, utf8_).c_str(), f);
    }
    reportDrive();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void TerminalPlatform::restart(std::string_view failedCopies) {
    restoreTerminal(false);
    reportDrive();
    RunRestartCommand(startDir_, failedCopies);
}

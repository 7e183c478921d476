// Random use: long random streams of keys, pastes and mouse actions through
// the whole program on the test platform, with the program's invariants
// checked between commands.
//
// Quick setting by default; the long one by hand, for example
//   BOOTDECK_STRESS_SEEDS=50 BOOTDECK_STRESS_EVENTS=20000 build-asan/app_tests --gtest_filter='Stress.*'
// A failing seed is named with the line that runs it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "tests/support/expected_help_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_platform.h"
#include "tests/support/catalog_record.h"

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset. Text that does not begin with a number gives 0, not the
// fallback.
long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

std::string Upper(std::string s) {
    // The inner cast matters for bytes from 0x80 up: a negative char passed to toupper is
    // undefined behaviour.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Binary mode keeps CR LF pairs and the byte count as they are on disk. A file that cannot be
// opened reads as empty.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A broken invariant: ends the seed.
struct Broken {
    // Goes into the failure message. The handler in run() takes only ProgramEnd, so a Broken
    // thrown from a callback can travel on to the test body.
    std::string what;
};

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

constexpr uint8_t kExtKeys[] = {scan::Up,       scan::Down,      scan::Left,    scan::Right,   scan::Home,
                                scan::End,      scan::PgUp,      scan::PgDn,    scan::Ins,     scan::Del,
                                scan::CtrlLeft, scan::CtrlRight, scan::CtrlEnd, scan::CtrlHome, scan::CtrlPgUp,
                                scan::CtrlPgDn, scan::F2,        scan::F10,     scan::Tab};

class StressRun {
public:
    // The drive is the subfolder C, not the temporary folder itself, so that checkFiles() can
    // notice anything created beside it.
    StressRun(uint64_t seed, long events) : rng_(seed), budget_(events) {
        fs::create_directory(root());
        write("AUTOEXEC.BAT", kAutoexec);
        write("CONFIG.SYS", kConfigSys);
        // Every fourth seed starts two short of the 50 configurations.
        if (seed % 4 == 0) {
            std::string catalogue;
            // 48 records leave room for two more Adds, so such a seed soon meets the limit of 50.
            // Their numbers must run from 1 without gaps and each needs both files, or
            // checkFiles() would fail before the program did anything wrong.
            for (int n = 1; n <= 48; ++n) {
                std::string title = "CONFIGURATION " + std::to_string(n);
                catalogue += Record(title, n);
                write("B_AUTO" + std::to_string(n) + ".bat", kAutoexec);
                write("B_conf" + std::to_string(n) + ".sys", kConfigSys);
            }
            write("B_CONFIG.DAT", catalogue);
        }
        host_ = std::make_unique<TestPlatform>(root());
        host_->onIdle = [this] { onIdle(); };
    }

    // Runs the program again and again (Quit and the restart end a run)
    // until every event was delivered and Esc has led out of it.
    void run() {
        // The host, its script and the event count live on from one run to the next; only the
        // program starts anew, on the files the last run left.
        while (events_ < budget_) {
            ++runs_;
            try {
                RunProgram(*host_, [this](const AppState& app) { betweenCommands(app); });
            } catch (const ProgramEnd& end) {
                if (end.hung) throw Broken{"a loop never waited: " + end.message};
                // onIdle() refills the script while budget is left, so running dry early means
                // something else went wrong than running dry at the end, when the closing Esc keys
                // were all used up.
                if (end.scriptExhausted) {
                    throw Broken{events_ < budget_ ? "the program stopped taking input"
                                                   : "Esc after Esc did not lead out of the program"};
                } else if (end.status != kExitQuit && !end.restarted) {
                    throw Broken{"the program ended with status " + std::to_string(end.status) + ": " + end.message};
                }
            }
            // A run can end inside a command, after the last call of betweenCommands(), so the
            // files are checked once more here.
            checkFiles();
        }
    }

    long events() const { return events_; }
    int runs() const { return runs_; }
    int passes() const { return passes_; }
    int configurations() const { return configs_; }
    const int* commands() const { return commands_; }

private:
    // Declared before host_ and so destroyed after it: the folder outlives the platform that works
    // in it.
    TempDir tmp_;
    // The one source of chance. Adding, removing or reordering a draw changes the whole stream of
    // every seed, and a seed noted earlier no longer repeats its failure.
    std::mt19937_64 rng_;
    long budget_;
    long events_ = 0;
    int runs_ = 0, passes_ = 0, configs_ = 0;
    int commands_[3] = {};   // Add, Edit, Select
    // Set between commands and used up by the next idle, so the screen behind the menu is checked
    // once per pass at most.
    bool checkMenuAtIdle_ = false;
    bool leaving_ = false;
    std::unique_ptr<TestPlatform> host_;

    fs::path root() const { return tmp_.path() / "C"; }
    void write(const std::string& name, const std::string& bytes) { tmp_.write("C/" + name, bytes); }

    // Gives 0 to n - 1; n must be above 0. The standard fixes the output of mt19937_64 but not
    // that of its distributions, so the plain remainder keeps a seed the same with every library.
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

    // The script is topped up whenever it runs low, so the stream is the same
    // for a seed however the program consumes it.
    void onIdle() {
        if (checkMenuAtIdle_) {
            checkMenuAtIdle_ = false;
            // Rows 1 and 25 are left out because the menu bar and its hint line cover them by now.
            checkHelpScreen(2, 24);
        }
        while (host_->stepsLeft() < 4 && events_ < budget_) addEvent();
        // `leaving_` is never reset, so the closing keys are scripted once, even if the program
        // goes idle again afterwards.
        if (events_ >= budget_ && !leaving_) {
            // The stream is over: every button up, then Esc until the program quits.
            leaving_ = true;
            host_->release(7);
            for (int i = 0; i < 20; ++i) host_->type("\x1b");
        }
    }

    void addEvent() {
        TestPlatform& h = *host_;
        // One draw out of 1000 picks the kind of event, and each bound is the running total: below
        // 300 is a printable character (30 %), 300 to 559 an extended key (26 %), and so on.
        const int r = pick(1000);
        // Counts the first key or action; the branches that script more add the rest themselves.
        // The total can therefore pass the budget, which is why it is compared with < and >=.
        ++events_;
        if (r < 300) {
            h.type(std::string(1, static_cast<char>(' ' + pick(95))));
        } else if (r < 560) {
            h.ext(kExtKeys[pick(std::size(kExtKeys))], pick(8) == 0 ? shiftbit::LeftShift : 0);
        } else if (r < 620) {
            static const char kMenuLetters[] = "aesAES";
            // The array has a seventh element, the closing zero, which pick(6) leaves out.
            h.type(std::string(1, kMenuLetters[pick(6)]));
        } else if (r < 660) {
            h.type("\r");
        } else if (r < 675) {
            h.type("\x1b");
        } else if (r < 710) {
            h.ext(scan::F1);
        } else if (r < 740) {
            h.type("\x08");
        } else if (r < 760) {
            static const char kCtrl[] = "NTYCZ";
            h.key(CtrlLetter(kCtrl[pick(5)]));
        } else if (r < 770) {
            h.key(AltLetter(static_cast<char>('A' + pick(26))));
        } else if (r < 780) {
            h.type(std::string(1, static_cast<char>(0x80 + pick(128))));
        } else if (r < 785) {
            h.type("q");
        } else if (r < 880) {
            // The top row, where the menu bar is, comes up in one click of five (1/6 + 5/6 *
            // 1/25), and column 80 in about one of five, far more often than an even spread would
            // give.
            const int row = pick(6) == 0 ? 1 : 1 + pick(25), col = pick(5) == 0 ? 80 : 1 + pick(80);
            h.click(row, col, pick(6) == 0 ? 2 : 1);
        } else if (r < 930) {
            h.press(1 + pick(25), 1 + pick(80));
            // Up to five moves between press and release make a drag; none makes a plain click,
            // held for a while in three cases of four.
            for (int i = pick(6); i > 0; --i) {
                h.move(1 + pick(25), 1 + pick(80));
                ++events_;
            }
            if (pick(4)) h.pause(0.001 * pick(100));
            h.release();
        } else if (r < 940) {
            h.pause(0.01 * pick(100));
        } else if (r < 970) {
            // A paste: a burst of text with line ends, all at once.
            const int n = 5 + pick(pick(10) == 0 ? 600 : 60);
            std::string text;
            for (int i = 0; i < n; ++i) text += pick(30) == 0 ? '\r' : static_cast<char>(' ' + pick(95));
            h.paste(text);
            events_ += n - 1;
        } else {
            // A held key: more than the keyboard buffer takes.
            const int n = 2 + pick(40);
            const KeyEvent k = pick(2) ? ExtKey(kExtKeys[pick(std::size(kExtKeys))])
                                       : KeyForChar(static_cast<uint8_t>(' ' + pick(95)));
            h.burst(std::vector<KeyEvent>(static_cast<size_t>(n), k));
            events_ += n - 1;
        }
    }

    void betweenCommands(const AppState& app) {
        ++passes_;
        // Values 1 to 3 map to Add, Edit and Select; any other value is not counted.
        if (app.lastChosen >= 1 && app.lastChosen <= 3) ++commands_[app.lastChosen - 1];
        const LibraryState& lib = Library();
        for (int i = 0; i < kBlockSlots; ++i)
            if (lib.blockSlots[static_cast<size_t>(i)] != 0)
                throw Broken{"block slot " + std::to_string(i + 1) + " still held after a command"};
        checkFiles();
        // The menu is not drawn at this point, so all 25 rows must be the help screen, rows 1 and
        // 25 blank.
        checkHelpScreen(1, 25);
        KeyEvent waiting;
        // With a key already waiting, the program may act on it before it next goes idle and show
        // another screen by then, so the check is armed only when there is none. This has to be
        // asked before steer() scripts more keys.
        checkMenuAtIdle_ = !host_->peekKey(waiting);
        steer();
    }

    // Most passes start a command, so that the stream reaches all of them
    // rather than quitting; an Add often gets a title.
    void steer() {
        // Two passes in ten are left to the random stream alone. Once the budget is spent nothing
        // may be added, or a new command would get in among the closing Esc keys.
        if (events_ >= budget_ || pick(10) < 2) return;
        const int c = pick(10);
        // Of ten draws five start Add, three Edit and two Select.
        host_->type(c < 5 ? "a" : c < 8 ? "e" : "s");
        ++events_;
        if (c < 5 && pick(2)) {
            std::string title;
            // Up to 44 characters, so some titles are longer than the 40 bytes a catalogue record
            // has before its number.
            for (int i = pick(45); i > 0; --i) title += static_cast<char>(' ' + pick(95));
            host_->type(title + "\r");
            events_ += static_cast<long>(title.size()) + 1;
        }
    }

    void checkHelpScreen(int firstRow, int lastRow) {
        for (int row = firstRow; row <= lastRow; ++row) {
            std::string want(80, ' ');
            if (row >= 3 && row <= 23) {
                const std::string line = expected::kHelp[row - 3];
                // Help lines start at column 2: row 3 takes kHelp[0] and row 23 kHelp[20]. The
                // replacement keeps the row at 80 characters as long as a line has at most 79.
                want.replace(1, line.size(), line);
            }
            if (host_->rowText(row) != want)
                throw Broken{"row " + std::to_string(row) + " is not the help screen: '" + host_->rowText(row) + "'"};
            for (int col = 1; col <= 80; ++col)
                if (host_->attrAt(row, col) != 0x07)
                    throw Broken{"row " + std::to_string(row) + " has a colour that is not the help screen's"};
        }
    }

    // The drive holds the root files (and the pair an install kept) and the
    // configurations the catalogue names, nothing else; the catalogue is whole records numbered in order.
    void checkFiles() {
        for (const auto& e : fs::directory_iterator(tmp_.path()))
            if (e.path().filename() != "C") throw Broken{"created outside the drive: " + e.path().string()};
        // Matched against the upper-case name, so the mixed case written by the constructor
        // passes. Numbers with a leading zero do not match.
        static const std::regex kOwn(R"((AUTOEXEC\.BAT|CONFIG\.SYS|AUTOEXEC\.BK[1-9]|CONFIG\.BK[1-9]|B_CONFIG\.DAT|B_CONFIG\.JNL|B_AUTO([1-9]\d?)\.BAT|B_CONF([1-9]\d?)\.SYS))");
        std::map<std::string, std::string> names;   // upper case -> as on disk
        for (const auto& e : fs::directory_iterator(root())) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || !std::regex_match(Upper(name), kOwn))
                throw Broken{"not a file of the drive's own set: " + name};
            // The host's file system may tell B_conf2.sys from B_CONF2.SYS, but on a DOS drive
            // they are one file, so both at once is an error.
            if (!names.emplace(Upper(name), name).second) throw Broken{"two spellings of " + name};
        }
        if (!names.count("B_CONFIG.DAT")) {
            // B_CONFIG.JNL counts here too: without a catalogue no name starting with B_ may
            // remain.
            for (const auto& [upper, name] : names)
                if (upper.rfind("B_", 0) == 0) throw Broken{"configuration files without a catalogue"};
            return;
        }
        const std::string cat = ReadAll(root() / names["B_CONFIG.DAT"]);
        if (cat.size() % 42 != 0 || cat.empty() || cat.size() > 50 * 42)
            throw Broken{"catalogue of " + std::to_string(cat.size()) + " bytes"};
        const int count = static_cast<int>(cat.size() / 42);
        for (int n = 1; n <= count; ++n) {
            // The number is stored low byte first after the 40 bytes of title: record 2 starts at
            // byte 42 and has its number at bytes 82 and 83.
            const auto lo = static_cast<uint8_t>(cat[(n - 1) * 42 + 40]), hi = static_cast<uint8_t>(cat[(n - 1) * 42 + 41]);
            if ((lo | hi << 8) != n) throw Broken{"record " + std::to_string(n) + " has another number"};
        }
        // Runs past `count` on purpose, to find leftovers: with three records, a B_AUTO4.BAT still
        // on the drive is an error.
        for (int n = 1; n <= 50; ++n) {
            const bool batch = names.count("B_AUTO" + std::to_string(n) + ".BAT");
            const bool driver = names.count("B_CONF" + std::to_string(n) + ".SYS");
            if (n <= count && !(batch && driver)) throw Broken{"configuration " + std::to_string(n) + " lacks a file"};
            if (n > count && (batch || driver))
                throw Broken{"a file of configuration " + std::to_string(n) + " that the catalogue lacks"};
        }
        configs_ = std::max(configs_, count);
    }
};

}  // namespace

TEST(Stress, RandomUseKeepsEveryInvariant) {
    const long seeds = EnvNumber("BOOTDECK_STRESS_SEEDS", 4);
    const long first = EnvNumber("BOOTDECK_STRESS_SEED", 1);
    const long events = EnvNumber("BOOTDECK_STRESS_EVENTS", 5000);
    long total = 0;
    for (long seed = first; seed < first + seeds; ++seed) {
        // Made outside the try block, so the handler can still ask how many events it got through.
        // Each seed has its own folder and generator and does not depend on the seeds before it.
        StressRun run(static_cast<uint64_t>(seed), events);
        try {
            run.run();
        } catch (const Broken& b) {
            ADD_FAILURE() << "seed " << seed << ", after " << run.events() << " events: " << b.what
                          << "\n  again: BOOTDECK_STRESS_SEED=" << seed
                          << " BOOTDECK_STRESS_SEEDS=1 BOOTDECK_STRESS_EVENTS=" << events
                          << " app_tests --gtest_filter='Stress.*'";
            // A failed seed does not stop the others, but its events stay out of the total.
            continue;
        }
        total += run.events();
        std::printf("stress seed %ld: %ld events, %d runs, %d Add, %d Edit, %d Select, up to %d configurations\n",
                    seed, run.events(), run.runs(), run.commands()[0], run.commands()[1], run.commands()[2],
                    run.configurations());
    }
    std::printf("stress: %ld seeds from %ld, %ld events\n", seeds, first, total);
}

TEST(Stress, ALoopThatNeverWaitsEndsTheRunInsteadOfHangingIt) {
    TempDir tmp;
    TestPlatform host(tmp.path());
    host.pollBudget = 1000;
    KeyEvent key;
    try {
        // Polls without ever waiting, as a stuck loop would. With a budget of 1000 the platform
        // must throw long before the last round; StressRun::run() relies on this to report a hang.
        for (int i = 0; i < 100000; ++i) host.peekKey(key);
    } catch (const ProgramEnd& end) {
        EXPECT_TRUE(end.hung);
        return;
    }
    ADD_FAILURE() << "100000 polls without a wait went on";
}

// Launcher: checks the command line and the environment, opens the terminal
// and runs the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/program.h"
#include "platform/platform.h"
#include "platform/terminal_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "Usage: boot-deck [--help | --version]\n"
    "\n"
    "Keeps up to 50 boot configurations (a batch file and a driver file that\n"
    "replace the root AUTOEXEC.BAT and CONFIG.SYS) of a DOS drive, lets you add\n"
    "and edit them, and installs the one you select. Full screen: the terminal\n"
    "must have at least 80 columns and 25 rows.\n"
    "\n"
    "Environment:\n"
    "  BOOTDECK_DRIVE    the folder that is the root of drive C:\n"
    "                    (default: the current directory, which must lie inside it)\n"
    "  BOOTDECK_RESTART  shell command that restarts the machine after Select\n"
    "  BOOTDECK_MOUSE    'off': no mouse\n"
    "  NO_COLOR          set and not empty: monochrome display\n"
    "\n"
    "Exit status: 0 quit, 1 a file could not be saved, 2 bad start-up,\n"
    "3 configuration installed but no restart command.\n";

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "boot-deck: %s\n", message.c_str());
    std::exit(kExitBadStart);
}

bool Inside(const fs::path& dir, const fs::path& root) {
    auto d = dir.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++d) {
        if (r->empty() && std::next(r) == root.end()) break;   // trailing separator
        if (d == dir.end() || *d != *r) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::string arg = argv[1];
        if (argc == 2 && arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argc == 2 && arg == "--version") {
            std::printf("boot-deck %s\n", BOOTDECK_VERSION);
            return 0;
        }
        std::fprintf(stderr, "boot-deck: unknown argument '%s'\n\n%s", arg == "--help" || arg == "--version" ? argv[2] : argv[1], kUsage);
        return kExitBadStart;
    }

    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) Fail("cannot read the current directory: " + ec.message());
    const char* driveEnv = std::getenv("BOOTDECK_DRIVE");
    fs::path root = cwd;
    if (driveEnv != nullptr) {
        if (*driveEnv == '\0') Fail("BOOTDECK_DRIVE is set but empty; name the folder that is drive C:");
        root = driveEnv;
        if (!fs::is_directory(root, ec))
            Fail("BOOTDECK_DRIVE (" + root.string() + ") is not an existing folder");
    }
    root = fs::canonical(root, ec);
    if (ec) Fail("cannot use the drive folder: " + ec.message());
    fs::path here = fs::canonical(cwd, ec);
    if (ec) Fail("cannot read the current directory: " + ec.message());
    if (!Inside(here, root))
        Fail("the current directory (" + here.string() + ") is not inside the drive folder (" +
             root.string() + "); change to a folder inside it or set BOOTDECK_DRIVE");

    std::string error;
    auto platform = TerminalPlatform::open(root, here, error);
    if (!platform) Fail(error);
    RunProgram(*platform);
}

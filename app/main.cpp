// Launcher: reads the command line and the environment, opens the drive and
// either runs one command or takes the terminal over for the full screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/program.h"
#include "platform/command_platform.h"
#include "platform/disk_image.h"
#include "platform/drive.h"
#include "platform/fat_image.h"
#include "platform/platform.h"
#include "platform/terminal_platform.h"
#include "services/library_state.h"

namespace fs = std::filesystem;

namespace {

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

// Drive C: is the FAT file system in a disk image file; the program runs
// in the current directory, whatever it is.
[[noreturn]] void RunOnImage(const std::string& given, const ImageName& name, const fs::path& cwd) {
    DiskImage where = ProbeDiskImage(name.file, name.partition);
    if (!where.error.empty()) Fail(given + " is not a FAT disk image: " + where.error);
    std::string error;
    std::unique_ptr<FatImage> image = FatImage::open(name.file, where, error);
    if (!image) Fail(error);
    std::error_code ec;
    fs::path file = fs::absolute(name.file, ec);
    auto platform = TerminalPlatform::open(file, cwd, error, std::move(image));
    if (!platform) Fail(error);
    RunProgram(*platform);
}

struct DriveChoice {
    fs::path root;   // canonical
    fs::path here;   // the current directory, canonical
};

// The drive: --drive, else BOOTDECK_DRIVE, else the current directory. The
// full screen starts in the current directory, which must lie inside it.
DriveChoice ChooseDrive(const CommandLine& command) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) Fail("cannot read the current directory: " + ec.message());
    const char* driveEnv = std::getenv("BOOTDECK_DRIVE");
    const std::string source = command.drive ? "--drive" : "BOOTDECK_DRIVE";
    fs::path root = cwd;
    if (command.drive) {
        root = *command.drive;
    } else if (driveEnv != nullptr) {
        if (*driveEnv == '\0') Fail("BOOTDECK_DRIVE is set but empty; name the folder that is drive C:");
        root = driveEnv;
    }
    if (command.drive || driveEnv != nullptr) {
        ImageName image = SplitImageName(root.string());
        if (fs::is_regular_file(image.file, ec)) {
            if (command.kind != CommandKind::FullScreen)
                Fail(source + " (" + root.string() + ") is a disk image; the one-line commands work on folders only");
            RunOnImage(source + " (" + root.string() + ")", image, cwd);
        }
    }
    if ((command.drive || driveEnv != nullptr) && !fs::is_directory(root, ec))
        Fail(source + " (" + root.string() + ") is not an existing folder");
    DriveChoice choice;
    choice.root = fs::canonical(root, ec);
    if (ec) Fail("cannot use the drive folder: " + ec.message());
    choice.here = fs::canonical(cwd, ec);
    if (ec) Fail("cannot read the current directory: " + ec.message());
    if (command.kind == CommandKind::FullScreen && !Inside(choice.here, choice.root))
        Fail("the current directory (" + choice.here.string() + ") is not inside the drive folder (" +
             choice.root.string() + "); change to a folder inside it or set BOOTDECK_DRIVE");
    return choice;
}

int RunOneCommand(const CommandLine& command, const DriveChoice& drive) {
    std::string error;
    auto opened = CommandPlatform::open(drive.root, drive.here, CommandOnlyReads(command.kind) ? DriveLock::Shared : DriveLock::Exclusive, error);
    if (!opened) Fail(error);
    CommandPlatform& platform = *opened;
    AttachLibrary(platform);
    const CommandResult result = RunCommand(command);
    LibraryCleanup();
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    if (std::fflush(stdout) != 0 && result.status == 0) {
        std::fprintf(stderr, "boot-deck: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    if (result.restart) platform.restart("");
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine command;
    std::string error;
    if (!ParseCommandLine(args, command, error)) {
        std::fprintf(stderr, "boot-deck: %s (boot-deck --help lists the commands)\n", error.c_str());
        return kExitBadStart;
    }
    if (command.kind == CommandKind::Help) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (command.kind == CommandKind::Version) {
        std::printf("boot-deck %s\n", BOOTDECK_VERSION);
        return 0;
    }

    const DriveChoice drive = ChooseDrive(command);
    if (command.kind != CommandKind::FullScreen) return RunOneCommand(command, drive);

    std::string failure;
    auto platform = TerminalPlatform::open(drive.root, drive.here, failure);
    if (!platform) Fail(failure);
    RunProgram(*platform);
}

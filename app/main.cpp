// Launcher: reads the command line and the environment, opens the drive and
// either runs one command or takes the terminal over for the full screen.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/program.h"
#include "cli/command_line.h"
#include "cli/run_command.h"
#include "codes/exit_status.h"
#include "platform/command/command_platform.h"
#include "platform/drive/disk_image.h"
#include "platform/drive/drive.h"
#include "platform/drive/fat_image.h"
#include "platform/platform.h"
#include "platform/terminal/terminal_platform.h"
#include "services/library_state.h"
#include "store/config_files.h"

namespace fs = std::filesystem;

namespace {

// Descriptors 0 to 2 that were closed are opened on /dev/null, before
// anything else opens a file: a file opened later never takes their place.
void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) std::_Exit(kExitBadStart);   // nothing to report it on
    }
}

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

struct DriveChoice {
    fs::path root;   // canonical; the image file for an image
    fs::path here;   // the current directory, canonical
    std::unique_ptr<FatImage> image;
};

// Drive C: is the FAT file system in a disk image file; any current
// directory will do. The image is held shared for a command that only reads.
DriveChoice OpenImage(const std::string& given, const ImageName& name, const fs::path& cwd, bool shared,
                      const std::vector<std::string>& early, bool checkSoon) {
    DiskImage where = ProbeDiskImage(name.file, name.partition);
    if (where.busy) Fail("the drive is in use: " + given + " is held by another program (" + where.error + "); try again");
    if (!where.error.empty()) Fail(given + " is not a FAT disk image: " + where.error);
    std::string error;
    DriveChoice choice;
    // Set: write to an image that other programs have open all the same.
    const char* ignoreOpen = std::getenv("BOOTDECK_IGNORE_OPEN");
    const bool checkOpeners = !ignoreOpen || !*ignoreOpen || std::strcmp(ignoreOpen, "0") == 0;
    choice.image = FatImage::open(name.file, where, error, shared, checkOpeners, early, checkSoon);
    if (!choice.image) Fail(error);
    choice.image->ownName = ProgramFileName;
    choice.image->repairCommand = RepairCommandLine;
    std::error_code ec;
    choice.root = fs::absolute(name.file, ec);
    choice.here = cwd;
    return choice;
}

// The drive: --drive, else BOOTDECK_DRIVE, else the current directory. The
// full screen starts in the current directory, which must lie inside it.
DriveChoice ChooseDrive(const Invocation& command, bool alone) {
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
        if (fs::is_regular_file(image.file, ec))
            // What select reads, and the full screen's catalogue, are read
            // beside the root's listing. The full screen checks the file
            // system only when it first writes.
            return OpenImage(source + " (" + root.string() + ")", image, cwd,
                             !alone && command.command && !Writes(command),
                             command.command && command.command->installs ? InstallFilePatterns()
                             : !command.command                           ? std::vector<std::string>{kCatalogFile}
                                                                          : std::vector<std::string>{},
                             command.command != nullptr);
    }
    if ((command.drive || driveEnv != nullptr) && !fs::is_directory(root, ec))
        Fail(source + " (" + root.string() + ") is not an existing folder");
    DriveChoice choice;
    choice.root = fs::canonical(root, ec);
    if (ec) Fail("cannot use the drive folder: " + ec.message());
    choice.here = fs::canonical(cwd, ec);
    if (ec) Fail("cannot read the current directory: " + ec.message());
    if (!command.command && !Inside(choice.here, choice.root))
        Fail("the full screen starts in the current directory, which must lie inside the drive: " +
             choice.here.string() + " is not inside " + choice.root.string() + " (given by " + source +
             "); change to a folder inside it, or name with " + source + " the drive folder that holds it");
    return choice;
}

std::unique_ptr<CommandPlatform> OpenCommandPlatform(DriveChoice& drive, DriveLock lock) {
    std::string error;
    auto opened = drive.image ? CommandPlatform::open(drive.root, drive.here, lock, error, std::move(drive.image))
                              : CommandPlatform::open(drive.root, drive.here, lock, error);
    if (!opened) Fail(error);
    return opened;
}

int Report(const CommandResult& result, CommandPlatform& platform);

int RunOneCommand(const Invocation& command, DriveChoice& drive, bool alone = false) {
    const DriveLock lock = !alone && !Writes(command) ? DriveLock::Shared : DriveLock::Exclusive;
    auto opened = OpenCommandPlatform(drive, lock);
    AttachLibrary(*opened);
    CommandResult result = RunCommand(command, lock == DriveLock::Exclusive);
    LibraryCleanup();
    if (result.needsDriveAlone && !alone) {
        opened.reset();
        DriveChoice again = ChooseDrive(command, true);
        return RunOneCommand(command, again, true);
    }
    if (result.offDrive) {
        // The drive let go (edit's editor), then held alone for the rest.
        opened.reset();
        if (!result.offDrive(result)) {
            std::fwrite(result.out.data(), 1, result.out.size(), stdout);
            std::fwrite(result.err.data(), 1, result.err.size(), stderr);
            return result.status;
        }
        DriveChoice again = ChooseDrive(command, true);
        opened = OpenCommandPlatform(again, DriveLock::Exclusive);
        AttachLibrary(*opened);
        const CommandResult second = RunAgain(result);
        LibraryCleanup();
        return Report(second, *opened);
    }
    return Report(result, *opened);
}

// The command's output and status, with what the image adds.
int Report(const CommandResult& result, CommandPlatform& platform) {
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    // What the start left undone on the image, and why.
    if (platform.drive().image())
        for (const std::string& line : platform.drive().image()->notices())
            std::fprintf(stderr, "boot-deck: %s\n", line.c_str());
    // What a DOS error code cannot tell: why the image refused a write.
    if (result.status != 0 && platform.drive().image() && !platform.drive().image()->refusal().empty())
        std::fprintf(stderr, "boot-deck: %s\n", platform.drive().image()->refusal().c_str());
    if (std::fflush(stdout) != 0 && result.status == 0) {
        std::fprintf(stderr, "boot-deck: cannot write the output: %s\n", std::strerror(errno));
        return kExitSaveFailed;
    }
    if (result.restart) platform.restart("");
    return result.status;
}

}  // namespace

int main(int argc, char** argv) {
    OpenStandardDescriptors();
    const std::vector<std::string> args(argv + 1, argv + argc);
    Invocation command;
    std::string error;
    if (!ParseCommandLine(args, command, error) || !ApplyDosDialect(std::getenv("BOOTDECK_DOS"), command, error)) {
        std::fprintf(stderr, "boot-deck: %s (boot-deck --help lists the commands)\n", error.c_str());
        return kExitBadStart;
    }
    if (command.asked == Invocation::Asked::Help) {
        std::fputs((command.command ? CommandHelp(*command.command) : UsageText()).c_str(), stdout);
        return kExitQuit;
    }
    if (command.asked == Invocation::Asked::Version) {
        std::printf("boot-deck %s\n", BOOTDECK_VERSION);
        return kExitQuit;
    }

    DriveChoice drive = ChooseDrive(command, false);
    if (command.command) return RunOneCommand(command, drive);

    std::string failure;
    auto platform = drive.image ? TerminalPlatform::open(drive.root, drive.here, failure, std::move(drive.image))
                                : TerminalPlatform::open(drive.root, drive.here, failure);
    if (!platform) Fail(failure);
    RunProgram(*platform);
}

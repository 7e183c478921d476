/*
 * Turns a list of mounts and DOS commands into a DOSBox configuration file, runs DOSBox on it and
 * works out from the files left behind how far it got. DOS has no direct way to report back, so a
 * scratch folder is mounted as a drive of its own: each mount's reply and a final marker are
 * redirected there and read once the process has ended. The order of the [autoexec] lines
 * therefore matters: scratch drive, mounts, commands, marker, EXIT. Bad arguments throw before
 * DOSBox is started.
 */
#include "tests/e2e/dosbox.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

constexpr char kOwnDrive = 'Y';

// Sound, MIDI and the joystick off: nothing for the dummy drivers to open.
const char* const kSettings =
    "[sdl]\n"
    "fullscreen=false\n"
    "output=surface\n"
    "[dosbox]\n"
    "memsize=16\n"
    "[cpu]\n"
    "cycles=max\n"
    "[mixer]\n"
    "nosound=true\n"
    "[midi]\n"
    "mpu401=none\n"
    "mididevice=none\n"
    "[sblaster]\n"
    "sbtype=none\n"
    "[gus]\n"
    "gus=false\n"
    "[speaker]\n"
    "pcspeaker=false\n"
    "tandy=off\n"
    "disney=false\n"
    "[joystick]\n"
    "joysticktype=none\n"
    "[serial]\n"
    "serial1=disabled\n"
    "serial2=disabled\n"
    "[dos]\n"
    "keyboardlayout=none\n";

// Gives, for example, MOUNT C "/tmp/c" for a folder. The quotes let a path hold spaces, and a path
// that itself holds a quote is refused because it would end the argument early. The same text
// later labels a failed mount.
std::string MountLine(const DosMount& m) {
    const std::string path = m.path.string();
    if (path.find('"') != std::string::npos) throw std::invalid_argument("a DOSBox mount path with a quote: " + path);
    const std::string quoted = "\"" + path + "\"";
    switch (m.kind) {
        case DosDrive::Folder: return std::string("MOUNT ") + m.letter + " " + quoted;
        case DosDrive::Floppy: return std::string("IMGMOUNT ") + m.letter + " " + quoted + " -t floppy";
        case DosDrive::HardDisk: return std::string("IMGMOUNT ") + m.letter + " " + quoted + " -t hdd -fs fat";
    }
    return {};
}

}  // namespace

std::string DosBoxRun::report() const {
    std::string out = std::string("DOSBox ") + (ended ? "ended" : "was killed at its time limit") +
                      (finished ? "" : ", before the last command") + "\n";
    for (const auto& e : mountErrors) out += "mount failed: " + e + "\n";
    return out + log;
}

DosBoxRun RunInDosBox(const std::vector<DosMount>& mounts, const std::vector<std::string>& commands,
                      double timeoutSeconds) {
    TempDir work;
    fs::create_directory(work.path() / "y");
    fs::create_directory(work.path() / "home");
    const std::string own(1, kOwnDrive);
    // Has to come first, because the lines after it redirect their output to this drive. The kind
    // is left out and so defaults to Folder.
    std::string autoexec = MountLine({kOwnDrive, work.path() / "y"}) + "\n";
    for (size_t i = 0; i < mounts.size(); ++i) {
        if (mounts[i].letter == kOwnDrive) throw std::invalid_argument("drive Y: is the DOSBox helper's own");
        // Numbered by position, so the reply to the first mount is in MOUNT0.TXT and can be
        // matched to it after the run.
        autoexec += MountLine(mounts[i]) + " > " + own + ":\\MOUNT" + std::to_string(i) + ".TXT\n";
    }
    for (const auto& c : commands) {
        // A line end would turn one command into two lines of the section.
        if (c.find_first_of("\r\n") != std::string::npos) throw std::invalid_argument("a DOS command with a line end");
        autoexec += c + "\n";
    }
    // The marker is written only once the commands before it have returned; one that hangs leaves
    // no FINISHED.TXT. EXIT then closes DOSBox, which would otherwise wait at its prompt.
    autoexec += "ECHO done> " + own + ":\\FINISHED.TXT\nEXIT\n";
    work.write("dosbox.conf", std::string(kSettings) + "[autoexec]\n" + autoexec);

    ProcessResult p = RunProcess({"dosbox", "-conf", (work.path() / "dosbox.conf").string()},
                                 {{"SDL_VIDEODRIVER", "dummy"},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"HOME", (work.path() / "home").string()}},
                                 work.path(), timeoutSeconds);
    DosBoxRun run;
    // The two flags are independent: ended comes from the exit status, finished from the marker
    // file.
    run.ended = p.status == 0;
    run.finished = work.exists("y/FINISHED.TXT");
    run.log = p.out + p.err;
    if (p.status == 127) run.log += "dosbox could not be started (Debian's package dosbox)\n";
    for (size_t i = 0; i < mounts.size(); ++i) {
        const std::string said = work.read("y/MOUNT" + std::to_string(i) + ".TXT");
        // Success is recognised by DOSBox's own words, such as "Drive C is mounted as". Any other
        // reply is kept whole, as it holds the reason.
        if (said.find(std::string("Drive ") + mounts[i].letter + " is mounted as") == std::string::npos)
            run.mountErrors.push_back(MountLine(mounts[i]) + ": " + said);
    }
    return run;
}

}  // namespace e2e

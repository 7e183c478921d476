// The platform of one command-line command: the drive, the clock and the
// ways out, and no terminal. The screen is a buffer nothing shows, there
// are no keys and no mouse, and sounds are silent.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive/drive.h"
#include "platform/platform.h"

class CommandPlatform : public Platform {
public:
    // Drive C: is the folder `root`, its root the current directory, held
    // with `lock`; a restart command runs in `startDir`. Null, with the
    // reason in `error`, when the drive cannot be held so. Signals that end
    // the program first remove its temporary files; a file-size limit is a
    // write error, not a death.
    static std::unique_ptr<CommandPlatform> open(const std::filesystem::path& root,
                                                 const std::filesystem::path& startDir, DriveLock lock,
                                                 std::string& error);
    // Drive C: is the FAT image `image`; `root` names its file.
    static std::unique_ptr<CommandPlatform> open(const std::filesystem::path& root,
                                                 const std::filesystem::path& startDir, DriveLock lock,
                                                 std::string& error, std::unique_ptr<FatImage> image);

    DisplayInfo display() const override { return {}; }
    std::span<uint8_t> videoBuffer() override { return video_; }
    void setCursorPosition(int, int) override {}
    void setCursorShape(int, int) override {}
    bool peekKey(KeyEvent&) override { return false; }
    KeyEvent readKey() override { return {}; }
    uint8_t keyboardFlags() override { return 0; }
    MouseResetInfo mouseReset() override { return {}; }
    void mouseShow(bool) override {}
    void mouseRange(bool, int, int) override {}
    MouseReport mouseState() override { return {}; }
    void idle() override {}
    uint32_t biosTicks() override;
    void waitTickChange() override;
    double clockSeconds() override;
    void sleepUntil(double seconds) override;
    void sound(SoundKind, int) override {}
    Drive& drive() override { return drive_; }
    [[noreturn]] void restart(std::string_view failedCopies) override;
    [[noreturn]] void endProgram(int status, std::string_view message) override;

private:
    CommandPlatform(const std::filesystem::path& root, const std::filesystem::path& startDir,
                    std::unique_ptr<FatImage> image);

    Drive drive_;
    std::filesystem::path startDir_;
    std::vector<uint8_t> video_;
    double startTime_;
};

// The service library's one program-wide state and its start-up services.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "widgets/ui_block.h"

class Platform;

constexpr int kBlockSlots = 50;

struct LibraryState {
    Platform* platform = nullptr;
    int16_t lastError = 0;

    // Memory blocks: 50 slots of handles (0 free); the bytes live on the heap.
    std::array<uint16_t, kBlockSlots> blockSlots{};
    std::map<uint16_t, std::vector<uint8_t>> blocks;
    uint16_t nextHandle = 1;
    size_t memoryLimit = SIZE_MAX;   // bytes the "DOS" heap can still give (tests lower it)

    // The display as the services that take no UiBlock see it: the buffer's
    // width, and the mode GraphicsMode() reads.
    int16_t screenCols = 0;
    int16_t videoMode = 0;

    // Keyboard: the key taken last was part of a paste.
    bool lastKeyPasted = false;

    // Mouse.
    bool mousePresent = false;
    bool pointerShown = false;
    int16_t buttonCount = 0;

    // Sound.
    bool soundSwitch = false;

    // Files read as a change left half done will leave them, for a command
    // that only reads beside a journal it cannot finish: upper-case name to
    // bytes, none for a file it deletes.
    std::map<std::string, std::optional<std::string>> readOverlay;

    // Root files that a copy before the restart could not replace.
    std::string failedRootCopies;

    // Console: colour of console output (help text, clearing).
    uint8_t consoleAttr = 0x07;
};

// The state, and the platform it runs on.
LibraryState& Library();
Platform& Host();

// Start a run on a platform: the state is zeroed and bound to it.
void AttachLibrary(Platform& platform);

int16_t LastError();
void SetLastError(int16_t code);

// Memory blocks of `units` 16-byte units. ObtainBlock gives 0 on failure.
uint16_t ObtainBlock(uint16_t units);
int16_t ReleaseBlock(uint16_t handle);     // 0, -1 not held, -2 refused
std::vector<uint8_t>* BlockBytes(uint16_t handle);   // nullptr when not held

void SystemSetup(UiBlock& ui);
int16_t MouseReset();
void MouseWindow(UiBlock& ui);
std::string GetCurrentDir(int16_t drive);

// Change the DOS current directory; returns 0 or a LastError value.
int16_t ChangeDir(const std::string& dosPath);

// The end-of-program clean-up: releases every block still held.
void LibraryCleanup();

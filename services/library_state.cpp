/*
 * Holds the one state object that the services share, and the table of memory blocks in it.
 * AttachLibrary must run before Host is used, since it binds the platform that Host dereferences.
 * A block is known by its handle, kept both in a slot and as the key of its bytes; ObtainBlock and
 * ReleaseBlock change the two together, and LibraryCleanup empties them at the end.
 */
#include "services/library_state.h"

#include <algorithm>

#include "platform/platform.h"

namespace {
LibraryState gLibrary;
}

LibraryState& Library() { return gLibrary; }

Platform& Host() { return *gLibrary.platform; }

void AttachLibrary(Platform& platform) {
    // Starting from a fresh state drops earlier blocks, the last error and the mouse flags, so the
    // platform has to be set afterwards.
    gLibrary = LibraryState{};
    gLibrary.platform = &platform;
}

int16_t LastError() { return gLibrary.lastError; }

void SetLastError(int16_t code) { gLibrary.lastError = code; }

// Fails when the slots are full, or when units * 16 bytes exceed what is left.
uint16_t ObtainBlock(uint16_t units) {
    LibraryState& lib = gLibrary;
    auto slot = std::find(lib.blockSlots.begin(), lib.blockSlots.end(), 0);
    if (slot == lib.blockSlots.end()) return 0;
    size_t bytes = static_cast<size_t>(units) * 16;
    if (bytes > lib.memoryLimit) return 0;
    // Handles run from 1 to 7FFFh; a released handle is not handed out again
    // at once.
    uint16_t handle = lib.nextHandle;
    // Passes over handles still held, going from 7FFFh back to 1, as 0 means no block.
    for (int tries = 0; tries < 0x7FFF; ++tries) {
        if (!lib.blocks.count(handle)) break;
        handle = handle >= 0x7FFF ? 1 : handle + 1;
    }
    if (lib.blocks.count(handle)) return 0;
    lib.nextHandle = handle >= 0x7FFF ? 1 : handle + 1;
    // SIZE_MAX stands for no limit and must stay unchanged; ReleaseBlock makes the same test, so
    // the two balance.
    if (lib.memoryLimit != SIZE_MAX) lib.memoryLimit -= bytes;
    lib.blocks[handle].assign(bytes, 0);
    *slot = handle;
    return handle;
}

int16_t ReleaseBlock(uint16_t handle) {
    LibraryState& lib = gLibrary;
    // Free slots hold 0, so the search below would find one for handle 0.
    if (handle == 0) return -1;
    auto slot = std::find(lib.blockSlots.begin(), lib.blockSlots.end(), handle);
    if (slot == lib.blockSlots.end()) return -1;
    auto it = lib.blocks.find(handle);
    if (it == lib.blocks.end()) return -2;
    if (lib.memoryLimit != SIZE_MAX) lib.memoryLimit += it->second.size();
    lib.blocks.erase(it);
    *slot = 0;
    return 0;
}

// The pointer holds until the block is released; obtaining other blocks does not move it, as map
// elements stay in place.
std::vector<uint8_t>* BlockBytes(uint16_t handle) {
    LibraryState& lib = gLibrary;
    if (handle == 0 || std::find(lib.blockSlots.begin(), lib.blockSlots.end(), handle) == lib.blockSlots.end())
        return nullptr;
    auto it = lib.blocks.find(handle);
    return it == lib.blocks.end() ? nullptr : &it->second;
}

void LibraryCleanup() {
    LibraryState& lib = gLibrary;
    for (uint16_t& h : lib.blockSlots) {
        if (h) ReleaseBlock(h);
        // Clears the slot even if ReleaseBlock refused the handle.
        h = 0;
    }
    lib.mousePresent = false;
    lib.pointerShown = false;
}

// SystemSetup, MouseReset, MouseWindow, GetCurrentDir, ChangeDir: library_state_setup.cpp.

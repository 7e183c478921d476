/*
 * Tells whether two named files have equal bytes, trying the cheapest evidence first. If either
 * name has an overlay entry, both are read whole into memory; otherwise sizes are compared, then
 * both files are opened and read in step. Missing files are kept apart from failed ones: only a
 * failure gives Unreadable, with its code in LastError.
 */
#include "services/file_compare.h"

#include <array>

#include "platform/drive/drive.h"
#include "platform/platform.h"
#include "services/file_services.h"
#include "services/library_state.h"

namespace {

constexpr size_t kChunk = 16384;

// Fills `buffer` as far as the file allows; got < size only at its end.
int ReadFull(Drive& drive, DriveReader& in, char* buffer, size_t size, size_t& got) {
    // A read may return less than asked. Filling both buffers fully keeps the two files in step,
    // so that unequal lengths mean unequal files.
    got = 0;
    while (got < size) {
        size_t n = 0;
        if (int err = drive.read(in, buffer + got, size - got, n)) return err;
        if (n == 0) break;
        got += n;
    }
    return 0;
}

}  // namespace

Sameness CompareFiles(const std::string& a, const std::string& b) {
    SetLastError(0);
    // A file read through the overlay is compared whole.
    if (OverlaidFile(a) || OverlaidFile(b)) {
        std::string bytesA, bytesB;
        const int errA = ReadWholeFile(a, bytesA), errB = ReadWholeFile(b, bytesB);
        const bool missingA = errA == dos::kFileNotFound, missingB = errB == dos::kFileNotFound;
        if ((errA && !missingA) || (errB && !missingB)) {
            SetLastError(static_cast<int16_t>(errA && !missingA ? errA : errB));
            return Sameness::Unreadable;
        }
        // A missing file and an empty one both leave no bytes; only the flags tell them apart.
        return missingA == missingB && bytesA == bytesB ? Sameness::Same : Sameness::Different;
    }
    Drive& drive = Host().drive();
    // Sizes first: files of different sizes are never read.
    int64_t sizeA = 0, sizeB = 0;
    // A failed size query decides nothing here; the opens below sort out its cause.
    if (drive.fileSize(a, sizeA) == 0 && drive.fileSize(b, sizeB) == 0 && sizeA != sizeB) return Sameness::Different;
    DriveReader inA, inB;
    const int errA = drive.openRead(a, inA);
    const int errB = drive.openRead(b, inB);
    const bool missingA = errA == dos::kFileNotFound, missingB = errB == dos::kFileNotFound;
    if ((errA && !missingA) || (errB && !missingB)) {
        SetLastError(static_cast<int16_t>(errA && !missingA ? errA : errB));
        return Sameness::Unreadable;
    }
    if (missingA || missingB) return missingA == missingB ? Sameness::Same : Sameness::Different;
    if (inA.size != inB.size) return Sameness::Different;
    std::array<char, kChunk> bufA, bufB;
    for (;;) {
        size_t gotA = 0, gotB = 0;
        int err = ReadFull(drive, inA, bufA.data(), bufA.size(), gotA);
        if (!err) err = ReadFull(drive, inB, bufB.data(), bufB.size(), gotB);
        if (err) {
            SetLastError(static_cast<int16_t>(err));
            return Sameness::Unreadable;
        }
        if (gotA != gotB || std::string_view(bufA.data(), gotA) != std::string_view(bufB.data(), gotB))
            return Sameness::Different;
        // Both ended together. Equal files of 16384 bytes get here on the second round.
        if (gotA == 0) return Sameness::Same;
    }
}

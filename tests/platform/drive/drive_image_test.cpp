// The drive's names, folders and look-ups on a FAT image, as on a folder.
#include <gtest/gtest.h>

#include "platform/drive/disk_image.h"
#include "platform/drive/drive.h"
#include "platform/drive/fat_image.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Probes first, because opening needs the offset and kind the probe found; the Drive then owns the
// image. ASSERT_TRUE works only in functions returning void, so a failed open is recorded with
// EXPECT_TRUE.
Drive OnImage(const FatImageFile& file) {
    DiskImage where = ProbeDiskImage(file.path.string(), 0);
    std::string error;
    auto img = FatImage::open(file.path.string(), where, error);
    EXPECT_TRUE(img) << error;
    return Drive(file.path, std::move(img), false);
}

}  // namespace

TEST(DriveOnImage, NamesFoldersAndLookUpsAsDosSeesThem) {
    TempDir tmp;
    FatImageFile file = MakeFatImage(tmp.path() / "c.img", FatKinds()[0]);
    file.put("AUTOEXEC.BAT", "a");
    file.put("IO.SYS", "io", "+h +s +r");
    // Leftovers of interrupted writes: the "*.$$$" search below must not show them.
    file.put(kFatTempName, "left");
    file.put("BD~NEW1.$$$", "left");
    file.m("mmd", "::UTIL");
    file.m("mmd", "::UTIL/SUB");
    file.put("UTIL/Tool.cfg", "t", "", true);
    Drive d = OnImage(file);

    // Wildcards count only in the last part of a name: "U*\X" is a bad path, while "\UTIL\T*.*"
    // finds Tool.cfg.
    struct Find {
        const char* name;
        int error;
    } finds[] = {
        {"autoexec.bat", 0}, {"C:\\IO.SYS", 0}, {"*.SYS", 0}, {"AUTOEXEC.*", 0}, {"util\\tool.cfg", 0},
        {"\\UTIL\\T*.*", 0}, {"UTIL", dos::kFileNotFound}, {"NOPE.*", dos::kFileNotFound},
        {"*.$$$", dos::kFileNotFound}, {"NOWHERE\\X", dos::kPathNotFound}, {"D:\\X", dos::kInvalidDrive},
        {"U*\\X", dos::kPathNotFound}, {"..\\X", dos::kPathNotFound},
    };
    for (const auto& f : finds) EXPECT_EQ(d.findFile(f.name), f.error) << f.name;

    EXPECT_EQ(d.changeDir("util\\sub"), 0);
    EXPECT_EQ(d.currentDir(), "UTIL\\SUB");
    EXPECT_EQ(d.findFile("..\\TOOL.CFG"), 0);
    ResolvedPath r = d.resolve("..\\new.txt");
    EXPECT_EQ(r.error, 0);
    EXPECT_FALSE(r.exists);
    // The existing folder takes its spelling from the image, the new last part keeps the caller's,
    // and the separator is a slash.
    EXPECT_EQ(r.path, "UTIL/new.txt");
    EXPECT_EQ(d.changeDir("\\AUTOEXEC.BAT"), dos::kPathNotFound);
    EXPECT_EQ(d.changeDir("\\"), 0);
    EXPECT_EQ(d.currentDir(), "");

    // A file in a folder is written and read back there; a folder is no file.
    DriveWriter w;
    ASSERT_EQ(d.create("util\\new.txt", w), 0);
    ASSERT_EQ(d.write(w, "fresh", 5), 0);
    ASSERT_EQ(d.commit(w), 0);
    EXPECT_EQ(file.type("UTIL/NEW.TXT"), "fresh");
    DriveReader in;
    // Opening a folder is denied, although findFile above reports the same name as not found.
    EXPECT_EQ(d.openRead("UTIL", in), dos::kAccessDenied);
    EXPECT_EQ(d.create("UTIL", w), dos::kAccessDenied);
    EXPECT_EQ(d.create("io.sys", w), dos::kAccessDenied);   // read-only
    EXPECT_EQ(d.remove("IO.SYS"), dos::kAccessDenied);
    ASSERT_EQ(d.openRead("io.sys", in), 0);   // hidden and system files open as any other
    EXPECT_EQ(in.size, 2);
    // The archive bit was not asked for in put; DOS sets it on newly written files.
    EXPECT_EQ(in.stamp.attributes, fatattr::kArchive | fatattr::kHidden | fatattr::kSystem | fatattr::kReadOnly);
    // The read-only attribute shows up as a missing owner write bit.
    EXPECT_EQ(in.stamp.mode & 0200, 0u);
    EXPECT_EQ(d.remove("UTIL\\NEW.TXT"), 0);
    EXPECT_EQ(d.findFile("UTIL\\NEW.TXT"), dos::kFileNotFound);
    // An empty result means the checker found nothing wrong after the create and the removal.
    EXPECT_EQ(file.fsck(), "");
}

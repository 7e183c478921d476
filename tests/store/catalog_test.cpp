/*
 * Checks how the catalogue of configurations, B_CONFIG.DAT, is loaded, created and written back.
 * LoadCatalog derives the record count from the file's size; a count of zero is a first run, which
 * writes a default record and copies the root's start-up files as configuration one. The writing
 * tests load first, change a slot in memory, and then call RewriteConfigRecord for one record or
 * AppendConfigRecord for the one at the raised count. Failures show as a false result and a beep
 * on the test host, with the file left as it was.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "services/library_state.h"
#include "store/catalog.h"
#include "store/config_files.h"
#include "tests/support/catalog_record.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kDefault = Record("DEFAULT SYSTEM CONFIGURATION", 1);

// Both ends are included, so Records(3, 3) is one record; a first above last gives an empty
// string.
std::string Records(int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n) out += Record("Config " + std::to_string(n), n);
    return out;
}

struct Catalog : TestMachine<>, ::testing::Test {
    ConfigCatalog catalog;

    // Counts from the start of the test and is not reset by a load, so later expectations in a
    // test include the earlier beeps.
    int beeps() const { return host.count(SoundKind::ConsoleBeep); }
    // Names exactly as spelled on disk, so a comparison catches wrong letter case as well as stray
    // files left behind by a write.
    std::set<std::string> entries() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.insert(e.path().filename().string());
        return out;
    }
    void makeReadOnly(const std::string& rel) const {
        fs::permissions(tmp.path() / rel, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
};

}  // namespace

TEST_F(Catalog, FirstRunMakesConfigurationOneFromTheRootFiles) {
    tmp.write("AutoExec.Bat", "PROMPT $P$G\r\n");
    tmp.write("config.sys", "FILES=30\r\n\x1A");
    // A fixed time in the past, with a nanosecond part, which a fresh copy would not get by
    // chance; the copy must take over the time of its source.
    timespec times[2] = {{800000000, 5}, {800000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path() / "AutoExec.Bat").c_str(), times, 0), 0);

    ASSERT_TRUE(LoadCatalog(catalog));
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), kDefault);
    EXPECT_EQ(kDefault.size(), 42u);
    EXPECT_EQ(catalog.count, 1);
    EXPECT_EQ(catalog.slots[1].titleText(), Padded("DEFAULT SYSTEM CONFIGURATION"));
    EXPECT_EQ(catalog.slots[1].number, 1);
    EXPECT_EQ(tmp.read("B_AUTO1.bat"), "PROMPT $P$G\r\n");
    EXPECT_EQ(tmp.read("B_conf1.sys"), "FILES=30\r\n\x1A");
    EXPECT_EQ(fs::last_write_time(tmp.path() / "B_AUTO1.bat"), fs::last_write_time(tmp.path() / "AutoExec.Bat"));
    EXPECT_EQ(entries(), (std::set<std::string>{"AutoExec.Bat", "B_CONFIG.DAT", "B_conf1.sys", "B_AUTO1.bat",
                                                "config.sys"}));

    // The next load finds the record and copies nothing.
    tmp.write("AutoExec.Bat", "changed");
    // The root file now differs from its copy, so a second copying would show in B_AUTO1.bat.
    ASSERT_TRUE(LoadCatalog(catalog));
    EXPECT_EQ(catalog.count, 1);
    EXPECT_EQ(tmp.read("B_AUTO1.bat"), "PROMPT $P$G\r\n");
}

TEST_F(Catalog, FirstRunBeepsOncePerMissingRootFile) {
    tmp.write("CONFIG.SYS", "FILES=30\r\n");
    ASSERT_TRUE(LoadCatalog(catalog));
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(catalog.count, 1);
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), kDefault);
    EXPECT_FALSE(tmp.exists("B_AUTO1.bat"));
    EXPECT_EQ(tmp.read("B_conf1.sys"), "FILES=30\r\n");

    // Without the catalogue the next load is a first run again. Both root files are now missing,
    // which adds two beeps to the earlier one, yet the load succeeds and the default record is
    // still written.
    fs::remove(tmp.path() / "B_CONFIG.DAT");
    fs::remove(tmp.path() / "CONFIG.SYS");
    fs::remove(tmp.path() / "B_conf1.sys");
    ASSERT_TRUE(LoadCatalog(catalog));
    EXPECT_EQ(beeps(), 3);
    EXPECT_EQ(entries(), (std::set<std::string>{"B_CONFIG.DAT"}));
}

// The count is the size divided by 42, rounded, and at most 50. 105 bytes are 2.5 records and give
// 2, 147 are 3.5 and give 4, 106 are just over 2.5 and give 3, and 73 whole records give 50.
TEST_F(Catalog, CountsRecordsToTheNearestWithHalvesToEven) {
    struct Case {
        size_t bytes;
        int count;
    } cases[] = {
        {42 * 2 + 1, 2}, {42 * 2 + 20, 2}, {42 * 2 + 21, 2}, {42 * 3 + 21, 4}, {42 * 2 + 22, 3},
        {42 * 3 + 41, 4}, {42 * 50, 50},   {42 * 50 + 30, 50}, {42 * 73 + 5, 50},
    };
    const std::string whole = Records(1, 80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string file = whole.substr(0, c.bytes);
        tmp.write("B_CONFIG.DAT", file);
        // Starts each case from an empty catalogue, so that the check of the slots beyond the
        // count cannot meet numbers from the case before.
        catalog = ConfigCatalog{};
        ASSERT_TRUE(LoadCatalog(catalog));
        EXPECT_EQ(catalog.count, c.count);
        // Records read in order; a record held only in part is completed with blanks.
        std::string loaded;
        // Puts the slots back into the file's layout, 40 title bytes and then the number with its
        // low byte first, to compare them with the file in one go.
        for (int n = 1; n <= c.count; ++n) {
            loaded += catalog.slots[n].titleText();
            loaded += static_cast<char>(catalog.slots[n].number & 0xFF);
            loaded += static_cast<char>((catalog.slots[n].number >> 8) & 0xFF);
        }
        // Rounding down drops the tail: 105 bytes are compared as 84. Rounding up adds blanks: 147
        // bytes become 168.
        std::string expected = file.substr(0, std::min(file.size(), size_t{42} * c.count));
        expected.resize(size_t{42} * c.count, ' ');
        EXPECT_EQ(loaded, expected);
        for (int n = c.count + 1; n <= kMaxConfigs; ++n) EXPECT_EQ(catalog.slots[n].number, 0) << n;
        EXPECT_EQ(tmp.read("B_CONFIG.DAT"), file);   // loading writes nothing
        EXPECT_EQ(beeps(), 0);
    }
}

TEST_F(Catalog, ShortPartialRecordsAreReadWithBlanks) {
    for (size_t size : {22, 41}) {
        SCOPED_TRACE(size);
        tmp.write("B_CONFIG.DAT", kDefault.substr(0, size));
        ASSERT_TRUE(LoadCatalog(catalog));
        EXPECT_EQ(catalog.count, 1);
        EXPECT_EQ(catalog.slots[1].titleText(), Padded(kDefault.substr(0, std::min(size, size_t{40}))));
        // Missing number bytes are read as blanks, 20h. At 41 bytes the low byte 01h is there and
        // only the high one is blank, giving 2001h; at 22 bytes both are blank, giving 2020h.
        EXPECT_EQ(catalog.slots[1].number, size == 41 ? 0x2001 : 0x2020);
        EXPECT_FALSE(tmp.exists("B_AUTO1.bat"));
    }
}

TEST_F(Catalog, AFileOfHalfARecordOrLessCountsAsAFirstRun) {
    tmp.write("AUTOEXEC.BAT", "A");
    tmp.write("CONFIG.SYS", "C");
    // 21 bytes are exactly half a record, and the half rounds to the even 0, so these are replaced
    // like an empty file.
    for (std::string old : {std::string(), std::string(21, 'x'), std::string("short")}) {
        SCOPED_TRACE(old.size());
        tmp.write("B_CONFIG.DAT", old);
        // Removes the copy of the round before, so that finding it afterwards proves that this
        // load made it.
        fs::remove(tmp.path() / "B_AUTO1.bat");
        ASSERT_TRUE(LoadCatalog(catalog));
        EXPECT_EQ(catalog.count, 1);
        EXPECT_EQ(tmp.read("B_CONFIG.DAT"), kDefault);
        EXPECT_EQ(tmp.read("B_AUTO1.bat"), "A");
    }
    EXPECT_EQ(beeps(), 0);
}

TEST_F(Catalog, TitlesKeepNulAndHighBytes) {
    // The length must be given, as the constructor would otherwise stop at the NUL after the A.
    std::string title("A\0B\x80\xE9\xFF", 6);
    std::string file = kDefault + Record(title, 2);
    tmp.write("B_CONFIG.DAT", file);
    ASSERT_TRUE(LoadCatalog(catalog));
    ASSERT_EQ(catalog.count, 2);
    EXPECT_EQ(catalog.slots[2].titleText(), Padded(title));
    ASSERT_TRUE(RewriteConfigRecord(catalog, 2));
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), file);
}

TEST_F(Catalog, WritesOneRecordAndKeepsTheRestOfTheFile) {
    // Two records and 10 extra bytes.
    std::string file = Records(1, 2) + "0123456789";
    tmp.write("B_CONFIG.DAT", file);
    ASSERT_TRUE(LoadCatalog(catalog));
    ASSERT_EQ(catalog.count, 2);
    catalog.slots[2].setTitle("Renamed");
    ASSERT_TRUE(RewriteConfigRecord(catalog, 2));
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), Records(1, 1) + Record("Renamed", 2) + "0123456789");

    // The caller raises the count and fills the new slot before appending. Record 3 starts at byte
    // 84, so it overwrites the ten extra bytes, and its title of 43 characters is cut to 40.
    catalog.count = 3;
    const std::string longTitle = "Third, a title longer than forty characters";
    catalog.slots[3].setTitle(longTitle);
    catalog.slots[3].number = 3;
    ASSERT_TRUE(AppendConfigRecord(catalog));
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), Records(1, 1) + Record("Renamed", 2) + Record(longTitle.substr(0, 40), 3));
    EXPECT_EQ(entries(), (std::set<std::string>{"B_CONFIG.DAT"}));

    // A record after a partial one: the gap is filled with blanks.
    tmp.write("B_CONFIG.DAT", kDefault.substr(0, 30));
    ASSERT_TRUE(LoadCatalog(catalog));
    catalog.count = 2;
    catalog.slots[2].setTitle("Two");
    catalog.slots[2].number = 2;
    ASSERT_TRUE(AppendConfigRecord(catalog));
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), kDefault.substr(0, 30) + std::string(12, ' ') + Record("Two", 2));

    // Of a file of more than 50 records only the first 50 are read, and
    // only they are written back.
    tmp.write("B_CONFIG.DAT", Records(1, 60));
    ASSERT_TRUE(LoadCatalog(catalog));
    ASSERT_EQ(catalog.count, 50);
    catalog.slots[50].setTitle("Fifty");
    ASSERT_TRUE(RewriteConfigRecord(catalog, 50));
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), Records(1, 49) + Record("Fifty", 50));
    EXPECT_EQ(beeps(), 0);
}

TEST_F(Catalog, AHugeSparseCatalogueIsReadOnlyAsFarAsFiftyRecords) {
    tmp.write("B_CONFIG.DAT", Records(1, 3));
    // Grows the file to 64 GiB of zeros without filling the disk. The size alone would mean far
    // more than 50 records, so both the count and the reading must stop there.
    fs::resize_file(tmp.path() / "B_CONFIG.DAT", uintmax_t{64} << 30);
    ASSERT_TRUE(LoadCatalog(catalog));
    ASSERT_EQ(catalog.count, 50);
    EXPECT_EQ(catalog.slots[3].titleText(), Padded("Config 3"));
    catalog.slots[2].setTitle("Renamed");
    ASSERT_TRUE(RewriteConfigRecord(catalog, 2));
    // Slots 4 to 50 were read from the zeros and go back as NULs, not blanks, and the file shrinks
    // to 50 records.
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"),
              Records(1, 1) + Record("Renamed", 2) + Records(3, 3) + std::string(47 * 42, '\0'));
    EXPECT_EQ(beeps(), 0);
}

TEST_F(Catalog, ACatalogueThatCannotBeUsedBeepsOnceAndChangesNothing) {
    tmp.write("AUTOEXEC.BAT", "A");
    tmp.write("CONFIG.SYS", "C");
    ConfigCatalog before;
    // Marks the catalogue in memory, so that a failed load which had already changed the count or
    // a slot would show.
    before.count = 7;
    before.slots[1].setTitle("unchanged");

    struct Case {
        const char* what;
        std::string file;       // empty: a folder of that name
        bool readOnly;
        int64_t readBudget;
    } cases[] = {
        {"read-only, first run", std::string(10, 'x'), true, -1},
        {"a folder", "", false, -1},
        {"read fails", Records(1, 5), false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder and host, so its beep count starts at zero and its faults
        // do not reach the next case.
        TempDir dir;
        TestPlatform h(dir.path());
        AttachLibrary(h);
        dir.write("AUTOEXEC.BAT", "A");
        if (c.file.empty())
            fs::create_directory(dir.path() / "B_CONFIG.DAT");
        else
            dir.write("B_CONFIG.DAT", c.file);
        if (c.readOnly) fs::permissions(dir.path() / "B_CONFIG.DAT", fs::perms(0444));
        h.drive().faults.readBudget = c.readBudget;
        catalog = before;
        EXPECT_FALSE(LoadCatalog(catalog));
        EXPECT_EQ(h.count(SoundKind::ConsoleBeep), 1);
        EXPECT_EQ(catalog.count, 7);
        EXPECT_EQ(catalog.slots[1].titleText(), Padded("unchanged"));
        EXPECT_FALSE(dir.exists("B_AUTO1.bat"));
        if (!c.file.empty()) {
            EXPECT_EQ(dir.read("B_CONFIG.DAT"), c.file);
        }
    }
    // The host attached in the loop ended with its round, so the fixture's own must be attached
    // again before the library is used.
    AttachLibrary(host);

    // Writing a record: a read-only catalogue, a full disk, a number out of range.
    const std::string file = Records(1, 3);
    tmp.write("B_CONFIG.DAT", file);
    ASSERT_TRUE(LoadCatalog(catalog));
    catalog.slots[3].setTitle("New title");
    // Fifty bytes are fewer than the 126 of the whole file, so the write fails, and the final
    // check demands that the old contents survive it.
    host.drive().faults.writeBudget = 50;
    EXPECT_FALSE(RewriteConfigRecord(catalog, 3));
    EXPECT_EQ(beeps(), 1);
    host.drive().faults = {};
    makeReadOnly("B_CONFIG.DAT");
    EXPECT_FALSE(AppendConfigRecord(catalog));
    EXPECT_EQ(beeps(), 2);
    // Makes the file writable again, so that the next three refusals come from the record number
    // alone: 0 and 51 lie outside 1 to 50, and appending takes its number from the count.
    fs::permissions(tmp.path() / "B_CONFIG.DAT", fs::perms(0644));
    EXPECT_FALSE(RewriteConfigRecord(catalog, 0));
    EXPECT_FALSE(RewriteConfigRecord(catalog, 51));
    catalog.count = 51;
    EXPECT_FALSE(AppendConfigRecord(catalog));
    EXPECT_EQ(beeps(), 5);
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), file);
    EXPECT_EQ(entries(), (std::set<std::string>{"AUTOEXEC.BAT", "B_CONFIG.DAT", "CONFIG.SYS"}));
}

TEST(CatalogNames, SpellTheConfigurationFiles) {
    // The number goes into the name without leading zeros, and the letter case differs between the
    // two kinds of file.
    EXPECT_EQ(BatchFileName(7), "B_AUTO7.bat");
    EXPECT_EQ(DriverFileName(50), "B_conf50.sys");
    ConfigRecord r;
    r.setTitle("x");
    EXPECT_EQ(r.titleText(), Padded("x"));
}

// The DOS file services over real temporary directories.
#include "pc/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// The fixture gives each test its own temporary host directory and makes it the DOS current
// directory. Helpers take paths relative to that directory and work on the host directly, without
// going through the DOS layer.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The next assertion stops the test when no directory name comes back, so later steps never
    // run against an empty root.
    root_ = zvtest::MakeTempDir("dos_test_", fs::temp_directory_path().string());
    ASSERT_FALSE(root_.empty());
    // DosChDir returns 0 on success. Every relative DOS name in a test resolves against this
    // directory.
    ASSERT_EQ(DosChDir(root_), 0);
  }
  void TearDown() override { zvtest::RemoveTempDir(root_); }
  MachineScope machine_;  // a fresh machine for every test

  // These are host paths joined with "/", not DOS names.
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  // Writing through an ofstream creates or truncates the file. An empty content leaves an empty
  // file.
  void Touch(const std::string& rel, const std::string& content = "") const {
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  void MkDir(const std::string& rel) const { fs::create_directories(Path(rel)); }
  // If the file cannot be opened, the iterator pair yields nothing and the result is an empty
  // string.
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // lstat does not follow links, so a dangling symlink still counts as existing.
  bool Exists(const std::string& rel) const {
    struct stat st;
    return lstat(Path(rel).c_str(), &st) == 0;
  }

  // Every name a search returns, in order.
  static std::vector<std::string> Names(std::string_view mask, uint8_t attr) {
    // DosFindFirst and DosFindNext return 0 while a record was filled. The first nonzero code ends
    // the loop, so a failed first search gives an empty list.
    std::vector<std::string> out;
    SearchRec rec;
    for (int e = DosFindFirst(mask, attr, &rec); e == 0; e = DosFindNext(&rec))
      out.push_back(rec.Name);
    return out;
  }
  // The map is keyed by DOS name, so two records with the same name would collapse into one. The
  // crowded-directory test checks uniqueness separately.
  static std::map<std::string, SearchRec> Records(std::string_view mask, uint8_t attr) {
    std::map<std::string, SearchRec> out;
    SearchRec rec;
    for (int e = DosFindFirst(mask, attr, &rec); e == 0; e = DosFindNext(&rec)) out[rec.Name] = rec;
    return out;
  }
  // What DosRealPath makes of a path, relative to the test directory.
  std::string Real(std::string_view path) const {
    // A failed resolution becomes "<error>". A result under root_ is cut to the part after
    // "root_/". Anything outside, such as "/", is returned whole.
    std::string real;
    if (DosRealPath(path, &real) != 0) return "<error>";
    return real.rfind(root_ + "/", 0) == 0 ? real.substr(root_.size() + 1) : real;
  }

  std::string root_;
};

// ---------------------------------------------------------------------------
// Names

TEST_F(DosTest, NamesShowAsUpperCase83OrAsAliases) {
  // Each row pairs a host file name with the 8.3 name the search must show for it. The rows are
  // created in this order, which decides which twin claims a name first.
  struct Row {
    const char* real;
    const char* dos;
  };
  const Row rows[] = {
      {"readme.txt", "README.TXT"},           // valid 8.3, upper-cased
      {"CARTOON.ANS", "CARTOON.ANS"},         // already upper case
      {"noext", "NOEXT"},                     // no extension
      {"averylongname.ans", "AVERYL~1.ANS"},  // too long
      {"averylongname2.ans", "AVERYL~2.ANS"},
      {"two.dots.ans", "TWODOT~1.ANS"},  // several dots: the last one counts
      {"Pic.ans", "PIC.ANS"},            // first of two that only differ by case
      {"pic.ans", "PIC~1.ANS"},
      {"up.txt", "UP~1.TXT"},  // its upper-case twin claims the name
      {"UP.TXT", "UP.TXT"},
      {"caf\xC3\xA9.ans", "CAF_~1.ANS"},  // non-ASCII: one "_" per character
      {"with space.a", "WITHSP~1.A"},     // blanks dropped
      {"a+b.txt", "A_B~1.TXT"},           // a character DOS forbids
      {"x[1].ans", "X_1_~1.ANS"},
      {"trail.", "TRAIL~1"},              // empty extension
      {"data.json", "DATA~1.JSO"},        // long extension
      {".hidden", "HIDDEN~1"},            // leading dot
      {"longna~1.ans", "LONGNA~1.ANS"},   // a valid name wins over an alias...
      {"longname.ansi", "LONGNA~2.ANS"},  // ...which takes the next number
  };
  for (const Row& r : rows) Touch(r.real);

  // faAnyFile also returns "." and "..". Those two are removed so the count covers only the
  // created files.
  std::map<std::string, SearchRec> found = Records("*.*", faAnyFile);
  found.erase(".");
  found.erase("..");
  // An equal count, together with every expected name being found, means no extra or missing
  // entries.
  EXPECT_EQ(found.size(), std::size(rows));
  for (const Row& r : rows) {
    EXPECT_TRUE(found.count(r.dos)) << r.real << " should show as " << r.dos;
    // Each shown name must also resolve back to the exact host file it stands for.
    EXPECT_EQ(Real(r.dos), r.real) << r.dos;
  }
}

TEST_F(DosTest, AliasesStayForTheRun) {
  Touch("up.txt");
  // With only up.txt present, it claims the plain upper-case name.
  EXPECT_EQ(Names("*.TXT", 0), std::vector<std::string>{"UP.TXT"});
  // A twin that appears later does not take the name away.
  Touch("UP.TXT");
  // UP.TXT, created later, gets the alias UP~1.TXT, while up.txt keeps UP.TXT. The second
  // identical search shows the assignment holds across listings.
  EXPECT_EQ(Names("*.TXT", 0), (std::vector<std::string>{"UP~1.TXT", "UP.TXT"}));
  EXPECT_EQ(Names("*.TXT", 0), (std::vector<std::string>{"UP~1.TXT", "UP.TXT"}));
  EXPECT_EQ(Real("UP.TXT"), "up.txt");
  EXPECT_EQ(Real("UP~1.TXT"), "UP.TXT");
  // A fresh state starts over: the upper-case name claims itself first.
  ResetDos();
  ASSERT_EQ(DosChDir(root_), 0);
  EXPECT_EQ(Names("*.TXT", 0), (std::vector<std::string>{"UP.TXT", "UP~1.TXT"}));
}

TEST_F(DosTest, NamesResolveThroughAliasesAndCase) {
  Touch("README.TXT");
  Touch("readme.txt");
  Touch("Mixed.Ans");
  Touch("averylongname.ans");
  MkDir("sub");
  struct Row {
    const char* given;
    const char* real;
  };
  const Row rows[] = {
      {"README.TXT", "README.TXT"},    // a DOS name
      {"readme.txt", "readme.txt"},    // a real name
      {"README~1.TXT", "readme.txt"},  // an alias
      {"readme~1.txt", "readme.txt"},  // an alias in lower case
      {"MIXED.ANS", "Mixed.Ans"},
      {"mixed.ans", "Mixed.Ans"},  // a real name in another case
      {"AVERYL~1.ANS", "averylongname.ans"},
      {"AVERYLONGNAME.ANS", "averylongname.ans"},
      {"SUB\\..\\MIXED.ANS", "Mixed.Ans"},
      {"./sub/../Mixed.Ans", "Mixed.Ans"},
      {"SUB\\", "sub"},
      {"NEW.ANS", "new.ans"},  // new names: DOS-style upper case goes lower
      {"SUB\\NEW.ANS", "sub/new.ans"},
      {"NewOne.Ans", "NewOne.Ans"},  // any lower-case letter: kept as given
      {"NOSUCH\\X.ANS", "<error>"},
      {"MIXED.ANS\\X", "<error>"},    // a file is no directory
      {"C:\\README.TXT", "<error>"},  // no drives
      {"NEW*.ANS", "<error>"},        // no wildcards in a new name
  };
  for (const Row& r : rows) EXPECT_EQ(Real(r.given), r.real) << r.given;
  // "\\" names the host root, which lies outside root_, so Real returns it whole.
  EXPECT_EQ(Real("\\"), "/");
  // An absolute host path resolves too, with its last part matched regardless of case.
  EXPECT_EQ(Real(root_ + "/SUB"), "sub");
}

// A directory full of alias collisions: names that only differ by case, real
// names that look like aliases, and over a hundred long names of one stem, so
// that the numbers pass ~9, ~99 and the stem shortens.
std::vector<std::string> CrowdedNames() {
  // The first twenty names are fixed collision cases. The loops below add 115 names with one stem,
  // so alias numbers run past 9 and 99, plus two more groups of twelve.
  std::vector<std::string> names = {
      "Pic.ans",       "pic.ans",       "PIC.ANS",       "pIc.AnS",      "PIC~1.ANS",
      "LONGNA~1.ANS",  "longna~3.ans",  "LONGN~10.ANS",  "longn~12.ans", "LONG~100.ANS",
      "LONG~101.ANS",  "longn.ansi",    "lon.g.ans",     "longname",     "longnamex",
      "long name.ans", ".longname.ans", "longname.an s", "LongName.Txt", "longname.txt"};
  for (int i = 0; i < 115; ++i) names.push_back("longname " + std::to_string(i) + ".ans");
  for (int i = 0; i < 12; ++i) names.push_back("longnb" + std::to_string(i) + "x.ans");
  for (int i = 0; i < 12; ++i) names.push_back("LONGNAME" + std::to_string(i) + ".TXT");
  return names;
}

// The DOS names a directory's entries get are the users' names for their
// files: they never change from one version of the program to the next. The
// golden file holds "DOS name<TAB>real name" in search order.
TEST_F(DosTest, AliasesOfACrowdedDirectoryAreTheSameAsEver) {
  for (const std::string& name : CrowdedNames()) Touch(name);
  std::string got;
  std::set<std::string> seen;
  SearchRec rec;
  for (int e = DosFindFirst("*.*", faAnyFile, &rec); e == 0; e = DosFindNext(&rec)) {
    // The dot entries have no host file of their own to record.
    if (rec.Name == "." || rec.Name == "..") continue;
    // Past ~9 and ~99 the stem gives way: still 8.3, still unique.
    size_t dot = rec.Name.find('.');
    EXPECT_LE(rec.Name.substr(0, dot).size(), 8u) << rec.Name;
    EXPECT_LE(dot == std::string::npos ? 0 : rec.Name.size() - dot - 1, 3u) << rec.Name;
    EXPECT_TRUE(seen.insert(rec.Name).second) << rec.Name;
    std::string real;
    // Each listed name must resolve back through DosRealPath. The recorded real name is relative
    // to root_.
    ASSERT_EQ(DosRealPath(rec.Name, &real), 0) << rec.Name;
    got += rec.Name + "\t" + real.substr(root_.size() + 1) + "\n";
  }
  // The expected listing is read from the source tree and compared as one text, so any change in a
  // name or in the search order fails the test.
  std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/pc/data/crowded_aliases.txt");
  std::string want(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(got, want);
}

// ---------------------------------------------------------------------------
// Searching

TEST(DosWildMatch, DosMeaning) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Row rows[] = {
      {"*.*", "README", true},  // "*.*" also matches names without a dot
      {"*.*", "A.B", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "A.B", false},  // no dot in the pattern: no extension
      {"*.", "README", true},
      {"*.", "A.B", false},
      {"FOO", "FOO", true},
      {"FOO", "FOO.TXT", false},
      {"?.ANS", "A.ANS", true},
      {"??.ANS", "A.ANS", true},  // "?" matches nothing at the end of a part
      {"?.ANS", "AB.ANS", false},
      {"A?B", "AXB", true},
      {"A?B", "AB", false},  // ...but not inside it
      {"PIC.AN?", "PIC.AN", true},
      {"PIC.AN?", "PIC.ANS", true},
      {"*.A*", "X.ANS", true},
      {"*.A*", "X.A", true},
      {"*.A*", "X.BAS", false},
      {"*.A*", "X", false},
      {"A*B.TXT", "AXYZ.TXT", true},  // "*" ends the name part: the B is ignored
      {"A???.*", "ABCD.X", true},
      {"A???.*", "ABCDE.X", false},
      {"B*.*", "BANNER.ANS", true},
      {"B*.*", "ABANNER.ANS", false},
      {"*.ans", "PIC.ANS", true},  // case does not matter
      {"pic.ans", "PIC.ANS", true},
      {"*.ANS", "PIC.ASC", false},
  };
  // DosWildMatch is tested on its own, with no directory or fixture. Each row checks one pattern
  // against one DOS-form name.
  for (const Row& r : rows)
    EXPECT_EQ(DosWildMatch(r.pattern, r.name), r.match) << r.pattern << " / " << r.name;
}

TEST_F(DosTest, AttributeMaskFiltersHiddenAndDirectories) {
  Touch("plain.txt");
  // A leading dot makes the file hidden, which is why it shows as HID~1 only when faHidden is in
  // the mask.
  Touch(".hid");
  Touch("ro.txt");
  // Mode 0444 is what makes the file report faReadOnly.
  chmod(Path("ro.txt").c_str(), 0444);
  MkDir("sub");
  using Names_ = std::vector<std::string>;
  struct Row {
    uint8_t attr;
    Names_ names;
  };
  const Row rows[] = {
      {0, {"PLAIN.TXT", "RO.TXT"}},  // read-only files always match
      {faReadOnly, {"PLAIN.TXT", "RO.TXT"}},
      {faArchive, {"PLAIN.TXT", "RO.TXT"}},
      {faHidden, {"HID~1", "PLAIN.TXT", "RO.TXT"}},
      {faDirectory, {".", "..", "PLAIN.TXT", "RO.TXT", "SUB"}},
      {faAnyFile, {".", "..", "HID~1", "PLAIN.TXT", "RO.TXT", "SUB"}},
  };
  // Read-only files are listed under any mask. Hidden files need faHidden. Directories, including
  // "." and "..", need faDirectory.
  for (const Row& r : rows) EXPECT_EQ(Names("*.*", r.attr), r.names) << int{r.attr};

  std::map<std::string, SearchRec> recs = Records("*.*", faAnyFile);
  EXPECT_EQ(recs["."].Attr, faDirectory);
  EXPECT_EQ(recs[".."].Attr, faDirectory);
  EXPECT_EQ(recs["HID~1"].Attr, faHidden);
  // A plain file reports 0, not faArchive.
  EXPECT_EQ(recs["PLAIN.TXT"].Attr, 0);
  EXPECT_EQ(recs["RO.TXT"].Attr, faReadOnly);
  EXPECT_EQ(recs["SUB"].Attr, faDirectory);
}

TEST_F(DosTest, RootHasNoDotEntries) {
  // Both separator styles name the root. The root has entries, but the search must never invent
  // "." or ".." there.
  for (const char* mask : {"/*.*", "\\*.*"}) {
    std::vector<std::string> names = Names(mask, faAnyFile);
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
  }
  ASSERT_EQ(DosChDir("/"), 0);
  SearchRec rec;
  // From the root, a search for "." finds nothing and reports kFileNotFound.
  EXPECT_EQ(DosFindFirst(".", faDirectory, &rec), ioerr::kFileNotFound);
}

TEST_F(DosTest, SearchRecordFields) {
  // A 1234-byte file, so Size can be checked exactly.
  Touch("pic.ans", std::string(1234, 'x'));
  struct tm tm = {};
  // tm_year counts from 1900 and tm_mon from 0, so these fields mean 7 March 1993, 21:05:31 local
  // time.
  tm.tm_year = 93, tm.tm_mon = 2, tm.tm_mday = 7, tm.tm_hour = 21, tm.tm_min = 5, tm.tm_sec = 31;
  // -1 lets mktime work out daylight saving, so the local wall-clock time above is kept.
  tm.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&tm), 0}, {mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("pic.ans").c_str(), times, 0), 0);
  Touch("old.txt");
  // One day after the Unix epoch, earlier than the 1980 start of DOS dates.
  struct timespec old_times[2] = {{86400, 0}, {86400, 0}};  // 1970, before DOS dates begin
  ASSERT_EQ(utimensat(AT_FDCWD, Path("old.txt").c_str(), old_times, 0), 0);
  MkDir("sub");
  Touch("sub/x");

  std::map<std::string, SearchRec> recs = Records("*.*", faAnyFile);
  const SearchRec& pic = recs["PIC.ANS"];
  EXPECT_EQ(pic.Size, 1234u);
  DateTime dt = UnpackTime(pic.Time);
  EXPECT_EQ(dt.Year, 1993);
  EXPECT_EQ(dt.Month, 3);
  EXPECT_EQ(dt.Day, 7);
  EXPECT_EQ(dt.Hour, 21);
  EXPECT_EQ(dt.Min, 5);
  // Seconds are stored in two-second units, so 31 seconds becomes 15 units and reads back as 30.
  EXPECT_EQ(dt.Sec, 30);                                   // two-second steps
  // The date word is (1993-1980)=13 shifted left by 9, month 3 shifted left by 5, and day 7.
  EXPECT_EQ(pic.Time >> 16, (13u << 9) | (3u << 5) | 7u);  // the date is the high word
  // A time before 1980 is reported as 1980.
  EXPECT_EQ(UnpackTime(recs["OLD.TXT"].Time).Year, 1980);
  EXPECT_EQ(recs["SUB"].Size, 0u);

  int fd = open(Path("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5 << 30 is 5 GiB, which is more than 32 bits can hold. ftruncate makes a sparse file where the
  // file system allows it; otherwise that part of the test is skipped.
  bool sparse = ftruncate(fd, off_t{5} << 30) == 0;
  close(fd);
  if (sparse) {
    // A size that does not fit in 32 bits is reported as UINT32_MAX.
    EXPECT_EQ(Records("HUGE.BIN", 0)["HUGE.BIN"].Size, UINT32_MAX);
  }
}

TEST(DosTime, PackAndUnpack) {
  DateTime dt{2024, 12, 31, 23, 59, 58};
  uint32_t packed = PackTime(dt);
  // The year is stored as an offset from 1980, so 2024 becomes 44.
  EXPECT_EQ(packed >> 16, (44u << 9) | (12u << 5) | 31u);
  // The hour takes bits 11 and up and the minute bits 5 to 10. The 58 seconds are stored as 29
  // two-second units.
  EXPECT_EQ(packed & 0xFFFF, (23u << 11) | (59u << 5) | 29u);
  DateTime back = UnpackTime(packed);
  EXPECT_EQ(back.Year, dt.Year);
  EXPECT_EQ(back.Month, dt.Month);
  EXPECT_EQ(back.Day, dt.Day);
  EXPECT_EQ(back.Hour, dt.Hour);
  EXPECT_EQ(back.Min, dt.Min);
  EXPECT_EQ(back.Sec, dt.Sec);
}

TEST_F(DosTest, SearchStatusInDosError) {
  Touch("plain.txt");
  MkDir("sub");
  struct Row {
    const char* mask;
    int error;
  };
  const Row rows[] = {
      {"*.*", 0},
      {"PLAIN.TXT", 0},
      {"plain.txt", 0},
      {"*.XYZ", ioerr::kNoMoreFiles},         // a pattern that matches nothing
      {"MISSING.TXT", ioerr::kFileNotFound},  // a plain name that does not exist
      {"NOSUCH\\*.*", ioerr::kPathNotFound},
      {"PLAIN.TXT\\*.*", ioerr::kPathNotFound},
      {"C:*.*", ioerr::kPathNotFound},
      {"C:\\*.*", ioerr::kPathNotFound},
      {"SUB\\*.*", 0},   // "." and ".."
      {"*.*      ", 0},  // trailing blanks are ignored
  };
  for (const Row& r : rows) {
    SearchRec rec;
    // DosError is set to -1 before each call, so the check proves every search writes it,
    // including 0 on success.
    g_dos().DosError = -1;
    // A pattern that matches nothing gives kNoMoreFiles. A plain name that is missing gives
    // kFileNotFound. A missing or non-directory path part, or a drive letter, gives kPathNotFound.
    // faDirectory lets "SUB\\*.*" succeed through its dot entries.
    EXPECT_EQ(DosFindFirst(r.mask, faDirectory, &rec), r.error) << r.mask;
    EXPECT_EQ(g_dos().DosError, r.error) << r.mask;
  }
  SearchRec rec;
  ASSERT_EQ(DosFindFirst("PLAIN.TXT", 0, &rec), 0);
  // A search for a single exact name ends after one record. Further DosFindNext calls keep
  // returning kNoMoreFiles.
  EXPECT_EQ(DosFindNext(&rec), ioerr::kNoMoreFiles);
  EXPECT_EQ(g_dos().DosError, ioerr::kNoMoreFiles);
  EXPECT_EQ(DosFindNext(&rec), ioerr::kNoMoreFiles);
}

TEST_F(DosTest, MaskMayCarryADirectory) {
  MkDir("sub/deeper");
  Touch("sub/a.ans");
  Touch("sub/b.txt");
  Touch("top.ans");
  const std::vector<std::string> a_only = {"A.ANS"};
  // The directory part of a mask may use either separator or be an absolute host path. Only the
  // last part is a pattern.
  EXPECT_EQ(Names("SUB\\*.ANS", 0), a_only);
  EXPECT_EQ(Names("sub/*.ans", 0), a_only);
  EXPECT_EQ(Names(root_ + "/SUB/*.ANS", 0), a_only);
  ASSERT_EQ(DosChDir("SUB\\DEEPER"), 0);
  EXPECT_EQ(Names("..\\*.ANS", 0), a_only);
  EXPECT_EQ(Names("../../*.ANS", 0), std::vector<std::string>{"TOP.ANS"});
  // A search through a subdirectory path also lists that subdirectory's "." and "..".
  EXPECT_EQ(Names("..\\..\\SUB\\*.*", faDirectory),
            (std::vector<std::string>{".", "..", "A.ANS", "B.TXT", "DEEPER"}));
}

TEST_F(DosTest, EntriesThatVanishAreSkipped) {
  Touch("a.ans");
  Touch("b.ans");
  Touch("c.ans");
  SearchRec rec;
  ASSERT_EQ(DosFindFirst("*.ANS", 0, &rec), 0);
  EXPECT_EQ(rec.Name, "A.ANS");
  // b.ans is removed between the first and second record. The search skips it instead of returning
  // a name that no longer exists.
  fs::remove(Path("b.ans"));
  ASSERT_EQ(DosFindNext(&rec), 0);
  EXPECT_EQ(rec.Name, "C.ANS");
}

// The directory's modification time, and setting it back.
struct timespec DirTime(const std::string& dir) {
  // The modification time keeps its nanoseconds, so it can be restored exactly by SetDirTime.
  struct stat st;
  stat(dir.c_str(), &st);
  return st.st_mtim;
}
void SetDirTime(const std::string& dir, struct timespec t) {
  // UTIME_OMIT leaves the access time alone. Only the modification time in the second slot is set.
  struct timespec times[2] = {{0, UTIME_OMIT}, t};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}
// About an hour ago, a different second at every call: a forged time never
// repeats one that a listing was read under.
struct timespec AnHourAgo() {
  // The counter grows at each call, so the first call gives now minus 3601 seconds and the second
  // now minus 3602. Two forged times never coincide.
  static int calls = 0;
  return {time(nullptr) - 3600 - ++calls, 0};
}

// A show opens every file by its DOS name; while the directory is unchanged
// it is read once, whatever its size.
TEST_F(DosTest, AnUnchangedDirectoryIsReadOnceForAShow) {
  // Thirty short names plus one long name that needs an alias, 31 files in all.
  for (int i = 0; i < 30; ++i) Touch("pic" + std::to_string(i) + ".ans", "x");
  Touch("a long name.ans", "y");
  // Setting the time well in the past means the listing is read long after the last change, so it
  // can be kept and reused.
  SetDirTime(root_, AnHourAgo());
  // dir_reads counts directory reads. Only the increase from here is checked.
  uint64_t reads = g_dos().dir_reads;
  SearchRec rec;
  int opened = 0;
  for (int e = DosFindFirst("*.*", 0, &rec); e == 0; e = DosFindNext(&rec)) {
    uint16_t h = 0;
    // Each open resolves a DOS name, including the alias of the long name, through the directory's
    // listing.
    ASSERT_EQ(DosOpen(rec.Name, kOpenRead, &h), 0) << rec.Name;
    DosClose(h);
    ++opened;
  }
  EXPECT_EQ(opened, 31);
  // One read served the search and all 31 opens.
  EXPECT_EQ(g_dos().dir_reads, reads + 1);

  // A change from outside moves the directory's time on.
  Touch("pic99.ans");
  EXPECT_EQ(Real("PIC99.ANS"), "pic99.ans");
}

// A directory's time may not move when it changes within one timestamp tick:
// a listing read within a tick of the last change is never trusted.
TEST_F(DosTest, ChangesThatLeaveTheDirectoryTimeAreSeen) {
  Touch("a.ans");
  // The time is taken right after a.ans is created, so a listing read now is within a tick of the
  // last change.
  struct timespec t = DirTime(root_);
  EXPECT_EQ(Names("*.ANS", 0), std::vector<std::string>{"A.ANS"});
  Touch("b.ans");
  // Restoring the old time hides b.ans from a time comparison. The search still finds it because
  // the earlier listing was not trusted.
  SetDirTime(root_, t);
  EXPECT_EQ(Names("*.ANS", 0), (std::vector<std::string>{"A.ANS", "B.ANS"}));

  // Another directory put in its place, with the same time.
  SetDirTime(root_, AnHourAgo());
  t = DirTime(root_);
  EXPECT_EQ(Names("*.ANS", 0), (std::vector<std::string>{"A.ANS", "B.ANS"}));
  // The directory is replaced by a new one at the same path with the same time. The listing must
  // not be reused: only c.ans is seen.
  fs::rename(root_, root_ + ".old");
  fs::create_directory(root_);
  std::ofstream(Path("c.ans")) << "";
  SetDirTime(root_, t);
  EXPECT_EQ(Names("*.ANS", 0), std::vector<std::string>{"C.ANS"});
  zvtest::RemoveTempDir(root_ + ".old");
}

// The layer's own changes are seen at once, even where the directory's time
// does not show them.
TEST_F(DosTest, OwnChangesAreSeenAtOnce) {
  using Names_ = std::vector<std::string>;
  // Each row sets up a.ans and sub/c.ans, primes both listings, makes one change through the
  // layer, and then puts both directory times back. Only the layer's own record of the change can
  // make it visible.
  struct Row {
    const char* what;
    std::function<int()> change;
    Names_ after;
  };
  const Row rows[] = {
      {"create",
       [] {
         uint16_t h = 0;
         int e = DosCreate("NEW.ANS", &h);
         DosClose(h);
         return e;
       },
       {"A.ANS", "NEW.ANS", "SUB"}},
      {"delete", [] { return DosDelete("A.ANS"); }, {"SUB"}},
      {"rename", [] { return DosRename("A.ANS", "B.ANS"); }, {"B.ANS", "SUB"}},
      {"move in", [] { return DosRename("SUB\\C.ANS", "C.ANS"); }, {"A.ANS", "C.ANS", "SUB"}},
      {"move out", [] { return DosRename("A.ANS", "SUB\\A.ANS"); }, {"SUB"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // remove_all does nothing for paths that are already gone, so each row starts from the same
    // state whatever the previous row left.
    fs::remove_all(Path("a.ans"));
    fs::remove_all(Path("b.ans"));
    fs::remove_all(Path("c.ans"));
    fs::remove_all(Path("new.ans"));
    fs::remove_all(Path("sub"));
    Touch("a.ans");
    MkDir("sub");
    Touch("sub/c.ans");
    // Old times on both directories make the primed listings ones that would be reused.
    SetDirTime(root_, AnHourAgo());
    SetDirTime(Path("sub"), AnHourAgo());
    struct timespec t = DirTime(root_), sub_t = DirTime(Path("sub"));
    // These two searches read and keep the listings of both directories before the change.
    ASSERT_EQ(Names("*.*", faDirectory), (Names_{".", "..", "A.ANS", "SUB"}));
    ASSERT_EQ(Names("SUB\\*.ANS", 0), Names_{"C.ANS"});
    ASSERT_EQ(r.change(), 0);
    // Restoring the times means the directory times alone cannot reveal the change.
    SetDirTime(root_, t);
    SetDirTime(Path("sub"), sub_t);
    Names_ got = Names("*.*", faDirectory);
    // The first two entries are "." and "..", dropped so that only the files and SUB are compared.
    got.erase(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, r.after);
  }
}

// ---------------------------------------------------------------------------
// Handles

TEST_F(DosTest, OpenRefusesWhatIsNoRegularFile) {
  Touch("plain.txt");
  MkDir("sub");
  // A named pipe is neither a regular file nor a directory.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  struct Row {
    const char* path;
    uint8_t mode;
    int error;
  };
  const Row rows[] = {
      {"PLAIN.TXT", kOpenReadWrite, 0},
      {"PIPE", kOpenRead, ioerr::kFileNotFound},  // would block a show
      {"PIPE", kOpenReadWrite, ioerr::kFileNotFound},
      {"SUB", kOpenRead, ioerr::kAccessDenied},
      {"MISSING", kOpenRead, ioerr::kFileNotFound},
      {"NOSUCH\\PLAIN.TXT", kOpenRead, ioerr::kPathNotFound},
      {"C:PLAIN.TXT", kOpenRead, ioerr::kPathNotFound},
      {"PLAIN.TXT", 3, ioerr::kInvalidAccessCode},
  };
  // Only a successful open hands back a handle to close.
  for (const Row& r : rows) {
    uint16_t h = 0;
    int e = DosOpen(r.path, r.mode, &h);
    EXPECT_EQ(e, r.error) << r.path << " mode " << int{r.mode};
    if (e == 0) {
      EXPECT_EQ(DosClose(h), 0);
    }
  }
}

TEST_F(DosTest, ReadOnlyIsCheckedFromTheModeBitsEvenForRoot) {
  Touch("ro.txt", "keep");
  chmod(Path("ro.txt").c_str(), 0444);
  uint16_t h = 0;
  struct Row {
    const char* what;
    std::function<int()> op;
    int error;
  };
  // The rows run in order against one read-only file. None of the refused operations may change
  // it.
  const Row rows[] = {
      {"open for reading", [&] { return DosOpen("RO.TXT", kOpenRead, &h); }, 0},
      {"open for writing", [&] { return DosOpen("RO.TXT", kOpenWrite, &h); }, ioerr::kAccessDenied},
      {"open read-write", [&] { return DosOpen("RO.TXT", kOpenReadWrite, &h); },
       ioerr::kAccessDenied},
      {"create", [&] { return DosCreate("RO.TXT", &h); }, ioerr::kAccessDenied},
      {"delete", [&] { return DosDelete("RO.TXT"); }, ioerr::kAccessDenied},
  };
  for (const Row& r : rows) {
    // h is reset before each row, so only a successful call leaves a nonzero handle to close.
    h = 0;
    EXPECT_EQ(r.op(), r.error) << r.what;
    if (h) DosClose(h);
  }
  EXPECT_EQ(Read("ro.txt"), "keep");
  // Renaming does not check the read-only bit, and the contents move with the file.
  EXPECT_EQ(DosRename("RO.TXT", "MOVED.TXT"), 0);  // renaming is allowed, as in DOS
  EXPECT_EQ(Read("moved.txt"), "keep");
}

TEST_F(DosTest, ReadWriteSeekSizeClose) {
  uint16_t h = 0;
  ASSERT_EQ(DosCreate("DATA.BIN", &h), 0);
  // File handles start at kFirstFileHandle.
  EXPECT_GE(h, kFirstFileHandle);
  uint16_t done = 0;
  EXPECT_EQ(DosWrite(h, "hello world", 11, &done), 0);
  EXPECT_EQ(done, 11);
  char buf[32] = {};
  ASSERT_EQ(DosSeek(h, 0), 0);
  EXPECT_EQ(DosRead(h, buf, 5, &done), 0);
  EXPECT_EQ(std::string(buf, done), "hello");
  uint32_t pos = 0, size = 0;
  EXPECT_EQ(DosFilePos(h, &pos), 0);
  // After reading 5 of 11 bytes, the position is 5.
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 11u);
  // Only 6 bytes remain, so a 32-byte read returns 6. The next read returns 0 with no error.
  EXPECT_EQ(DosRead(h, buf, sizeof buf, &done), 0);  // short at the end
  EXPECT_EQ(done, 6);
  EXPECT_EQ(DosRead(h, buf, sizeof buf, &done), 0);
  EXPECT_EQ(done, 0);
  // Seeking to 20 on an 11-byte file is allowed. Writing one byte there makes the size 21.
  ASSERT_EQ(DosSeek(h, 20), 0);  // past the end
  EXPECT_EQ(DosWrite(h, "!", 1, &done), 0);
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 21u);
  ASSERT_EQ(DosSeek(h, 5), 0);
  // A zero-byte write cuts the file at the current position, 5, leaving "hello".
  EXPECT_EQ(DosWrite(h, nullptr, 0, &done), 0);  // 0 bytes: the file ends here
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(Read("data.bin"), "hello");

  // Reading a handle opened for writing only, and the other way round.
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenWrite, &h), 0);
  // The access mode given at open limits each handle. A write-only handle cannot read, and a
  // read-only one cannot write.
  EXPECT_EQ(DosRead(h, buf, 1, &done), ioerr::kAccessDenied);
  EXPECT_EQ(DosClose(h), 0);
  ASSERT_EQ(DosOpen("DATA.BIN", kOpenRead, &h), 0);
  EXPECT_EQ(DosWrite(h, "x", 1, &done), ioerr::kAccessDenied);
  EXPECT_EQ(DosClose(h), 0);
}

TEST_F(DosTest, BadHandlesAreRefused) {
  uint16_t closed = 0;
  // A handle that was valid and then closed must be refused like one never issued.
  ASSERT_EQ(DosCreate("X", &closed), 0);
  ASSERT_EQ(DosClose(closed), 0);
  char buf[4];
  uint16_t done = 0;
  uint32_t n = 0;
  // Every handle call refuses each of these numbers with kInvalidHandle, including a second close.
  for (uint16_t h : {uint16_t{0}, uint16_t{1}, uint16_t{4}, closed, uint16_t{99}}) {
    EXPECT_EQ(DosRead(h, buf, 1, &done), ioerr::kInvalidHandle) << h;
    EXPECT_EQ(DosWrite(h, buf, 1, &done), ioerr::kInvalidHandle) << h;
    EXPECT_EQ(DosSeek(h, 0), ioerr::kInvalidHandle) << h;
    EXPECT_EQ(DosFilePos(h, &n), ioerr::kInvalidHandle) << h;
    EXPECT_EQ(DosFileSize(h, &n), ioerr::kInvalidHandle) << h;
    EXPECT_EQ(DosClose(h), ioerr::kInvalidHandle) << h;
  }
}

TEST_F(DosTest, HandlesRunOutAfterFifteen) {
  Touch("f");
  std::vector<uint16_t> open;
  uint16_t h = 0;
  // The same file may be opened many times. Each open takes its own handle.
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    ASSERT_EQ(DosOpen("F", kOpenRead, &h), 0) << i;
    open.push_back(h);
  }
  // With every handle in use, both open and create fail with kTooManyFiles.
  EXPECT_EQ(DosOpen("F", kOpenRead, &h), ioerr::kTooManyFiles);
  EXPECT_EQ(DosCreate("G", &h), ioerr::kTooManyFiles);
  EXPECT_EQ(DosClose(open.back()), 0);
  EXPECT_EQ(DosOpen("F", kOpenRead, &h), 0);
  // The handle number just freed is the one handed out again.
  EXPECT_EQ(h, open.back());
  // ResetDos closes whatever is still open.
  ResetDos();
  uint32_t size = 0;
  // After ResetDos, a handle issued before the reset is invalid.
  EXPECT_EQ(DosFileSize(open.front(), &size), ioerr::kInvalidHandle);
}

TEST_F(DosTest, CreateNamesAndRefusals) {
  MkDir("sub");
  Touch("Keep.TXT", "old contents");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  struct Row {
    const char* given;
    int error;
    // Error rows set made to nullptr, so nothing is checked on disk for them.
    const char* made;  // the file that must exist afterwards, empty
  };
  const Row rows[] = {
      {"NEW.ANS", 0, "new.ans"},
      {"MiXed.Ans", 0, "MiXed.Ans"},
      {"SUB\\X.TXT", 0, "sub/x.txt"},
      {"123.ABC", 0, "123.abc"},
      {"KEEP.TXT", 0, "Keep.TXT"},  // an existing file, found ignoring case, is truncated
      {"A*.TXT", ioerr::kPathNotFound, nullptr},
      {"NOSUCH\\A.TXT", ioerr::kPathNotFound, nullptr},
      {"SUB", ioerr::kAccessDenied, nullptr},
      {"SUB\\", ioerr::kAccessDenied, nullptr},
      {"PIPE", ioerr::kAccessDenied, nullptr},
      {"C:\\NEW.ANS", ioerr::kPathNotFound, nullptr},
  };
  // The rows share one directory, so a file made by an earlier row exists for the later ones.
  for (const Row& r : rows) {
    uint16_t h = 0;
    int e = DosCreate(r.given, &h);
    EXPECT_EQ(e, r.error) << r.given;
    if (e == 0) {
      EXPECT_EQ(DosClose(h), 0);
    }
    if (r.made) {
      EXPECT_TRUE(Exists(r.made)) << r.given;
      EXPECT_EQ(Read(r.made), "") << r.given;
    }
  }
  // KEEP.TXT truncated the existing Keep.TXT in place. No second file appears in another case.
  EXPECT_FALSE(Exists("keep.txt"));
  EXPECT_FALSE(Exists("KEEP.TXT"));
}

// ---------------------------------------------------------------------------
// Delete and rename

TEST_F(DosTest, Delete) {
  MkDir("sub");
  Touch("plain.txt");
  Touch("averylongname.ans");
  Touch("ro.txt");
  chmod(Path("ro.txt").c_str(), 0444);
  // The link points at a missing target, so it is a dangling symlink.
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  struct Row {
    const char* path;
    int error;
    const char* gone;
  };
  const Row rows[] = {
      {"MISSING", ioerr::kFileNotFound, nullptr},
      {"NOSUCH\\X", ioerr::kPathNotFound, nullptr},
      {"SUB", ioerr::kAccessDenied, nullptr},
      {"RO.TXT", ioerr::kAccessDenied, nullptr},
      {"PLAIN.TXT", 0, "plain.txt"},
      {"AVERYL~1.ANS", 0, "averylongname.ans"},
      {"DANGLING", 0, "dangling"},  // a broken link shows, so it can go
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DosDelete(r.path), r.error) << r.path;
    if (r.gone) {
      EXPECT_FALSE(Exists(r.gone)) << r.path;
    }
  }
  // The refused deletes leave both the directory and the read-only file in place.
  EXPECT_TRUE(Exists("sub"));
  EXPECT_TRUE(Exists("ro.txt"));
}

TEST_F(DosTest, Rename) {
  MkDir("sub");
  Touch("a.txt", "a");
  Touch("b.txt", "b");
  Touch("averylongname.ans", "long");
  // The rows run in order against one directory. A.TXT becomes C.TXT and then SUB\\MOVED.TXT, so
  // a.txt's contents end up in sub/moved.txt.
  struct Row {
    const char* from;
    const char* to;
    int error;
    const char* now;  // where the source's contents are afterwards
  };
  const Row rows[] = {
      {"A.TXT", "B.TXT", ioerr::kAccessDenied, "a.txt"},  // the destination exists
      {"A.TXT", "a.txt", ioerr::kAccessDenied, "a.txt"},  // the same entry
      {"MISSING", "X", ioerr::kFileNotFound, nullptr},
      {"A.TXT", "NOSUCH\\X", ioerr::kPathNotFound, "a.txt"},
      {"A.TXT", "*.TXT", ioerr::kPathNotFound, "a.txt"},
      {"A.TXT", "C:\\C.TXT", ioerr::kPathNotFound, "a.txt"},
      {"A.TXT", "C.TXT", 0, "c.txt"},
      {"C.TXT", "SUB\\MOVED.TXT", 0, "sub/moved.txt"},  // into another directory
      {"AVERYL~1.ANS", "Short.Ans", 0, "Short.Ans"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DosRename(r.from, r.to), r.error) << r.from << " -> " << r.to;
    if (r.now) {
      EXPECT_TRUE(Exists(r.now)) << r.from << " -> " << r.to;
    }
  }
  // b.txt survived the refused rename onto it.
  EXPECT_EQ(Read("sub/moved.txt"), "a");
  EXPECT_EQ(Read("b.txt"), "b");
}

TEST_F(DosTest, RenameToAnotherFileSystemIsNotSameDevice) {
  struct stat here;
  ASSERT_EQ(stat(root_.c_str(), &here), 0);
  std::string other;
  // A candidate is used only if it is on another device than the test directory and is writable.
  for (const char* cand : {"/dev/shm", "/run", "/var/tmp", "/tmp"}) {
    struct stat st;
    if (stat(cand, &st) == 0 && st.st_dev != here.st_dev && access(cand, W_OK) == 0) {
      other = cand;
      break;
    }
  }
  if (other.empty()) GTEST_SKIP() << "no second writable file system";
  zvtest::TempDir elsewhere("dos_test_", other);
  ASSERT_TRUE(elsewhere.ok());
  Touch("a.txt");
  // A destination on another file system is refused with kNotSameDevice, and the source stays
  // where it was.
  EXPECT_EQ(DosRename("A.TXT", elsewhere.path() + "/A.TXT"), ioerr::kNotSameDevice);
  EXPECT_TRUE(Exists("a.txt"));
}

// ---------------------------------------------------------------------------
// Current directory

TEST_F(DosTest, ChangeDirectory) {
  MkDir("averylongdirectory/deeper");
  MkDir("Mixed");
  MkDir("locked");
  // Only owner_write is left, so the directory cannot be read or searched. The layer refuses it
  // even when the test runs as root.
  fs::permissions(root_ + "/locked", fs::perms::owner_write);  // no read, no search
  Touch("plain.txt");
  struct Row {
    const char* path;
    int error;
    const char* cwd;  // relative to the test directory; "" for itself
  };
  const Row rows[] = {
      {"AVERYL~1", 0, "averylongdirectory"},  // through an alias
      {"averyl~1\\DEEPER\\", 0, "averylongdirectory/deeper"},
      {"AVERYL~1/deeper", 0, "averylongdirectory/deeper"},
      {"MIXED", 0, "Mixed"},
      {"mixed\\..\\AVERYL~1\\.", 0, "averylongdirectory"},
      {".", 0, ""},
      {"C:", ioerr::kPathNotFound, ""},  // drive letters name no drive
      {"C:\\DIR", ioerr::kPathNotFound, ""},
      {"c:averyl~1", ioerr::kPathNotFound, ""},
      {"PLAIN.TXT", ioerr::kPathNotFound, ""},
      {"NOSUCH", ioerr::kPathNotFound, ""},
      {"", ioerr::kPathNotFound, ""},
      {"LOCKED", ioerr::kAccessDenied, ""},  // refused even for root
  };
  // Each row starts from the test directory. A failed change must leave the current directory
  // where it was.
  for (const Row& r : rows) {
    ASSERT_EQ(DosChDir(root_), 0);
    EXPECT_EQ(DosChDir(r.path), r.error) << r.path;
    // An empty cwd means the test directory itself.
    std::string want = *r.cwd ? root_ + "/" + r.cwd : root_;
    EXPECT_EQ(DosGetCurDir(), want) << r.path;
  }
  ASSERT_EQ(DosChDir("AVERYL~1\\DEEPER"), 0);
  // Two ".." steps from the nested directory lead back to the test directory.
  EXPECT_EQ(DosChDir("..\\.."), 0);
  EXPECT_EQ(DosGetCurDir(), root_);
  EXPECT_EQ(DosChDir("\\"), 0);
  EXPECT_EQ(DosGetCurDir(), "/");
  EXPECT_EQ(DosChDir(".."), 0);  // ".." of the root is the root
  EXPECT_EQ(DosGetCurDir(), "/");
}

// ---------------------------------------------------------------------------
// Helpers

TEST(DosFSplit, CutsLikeTheRunTime) {
  struct Row {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  const Row rows[] = {
      {"C:\\DIR\\FILE.ANS", "C:\\DIR\\", "FILE", ".ANS"},
      {"FILE", "", "FILE", ""},
      {"CARTOON.ANS", "", "CARTOON", ".ANS"},
      {"PIC.A", "", "PIC", ".A"},
      {"PIC.", "", "PIC", "."},
      {"a/b.c/name.tar.gz", "a/b.c/", "name", ".tar"},  // the first dot after the directory
      {"LONGFILENAME.ANSI", "", "LONGFILE", ".ANS"},
      {"X:", "X:", "", ""},
      {"X:NAME", "X:", "NAME", ""},
      {".profile", "", "", ".pro"},
      {"", "", "", ""},
  };
  for (const Row& r : rows) {
    // Every output is preset to "?", so each row proves FSplit writes all three, empty ones
    // included.
    std::string dir = "?", name = "?", ext = "?";
    FSplit(r.path, &dir, &name, &ext);
    EXPECT_EQ(dir, r.dir) << r.path;
    EXPECT_EQ(name, r.name) << r.path;
    EXPECT_EQ(ext, r.ext) << r.path;
  }
  std::string dir, name, ext;
  // The directory part is 70 characters plus a backslash, and it comes back cut to 67 characters.
  FSplit(std::string(70, 'd') + "\\F.X", &dir, &name, &ext);
  EXPECT_EQ(dir, std::string(67, 'd'));  // cut to 67 characters
}

// ---------------------------------------------------------------------------
// Fault injection

TEST_F(DosTest, InjectedFaults) {
  Touch("src.txt", "data");
  // done starts at 99, so a failing read or write must set it to 0 for the unchanged check to
  // pass.
  uint16_t h = 0, done = 99;
  auto open_h = [&] { return DosOpen("SRC.TXT", kOpenReadWrite, &h); };
  struct Row {
    const char* what;
    DosOp op;
    int error;
    std::function<int()> call;        // after the setup, the call that fails once
    std::function<bool()> unchanged;  // nothing happened
  };
  // "disk full" injects code 0. The write reports no error, yet done must be 0 and the file must
  // keep its old contents.
  const Row rows[] = {
      {"disk full", DosOp::Write, 0,
       [&] {
         EXPECT_EQ(open_h(), 0);
         int e = DosWrite(h, "xyz", 3, &done);
         DosClose(h);
         return e;
       },
       [&] { return done == 0 && Read("src.txt") == "data"; }},
      {"write error", DosOp::Write, ioerr::kDiskWriteError,
       [&] {
         EXPECT_EQ(open_h(), 0);
         int e = DosWrite(h, "xyz", 3, &done);
         DosClose(h);
         return e;
       },
       [&] { return Read("src.txt") == "data"; }},
      {"read error", DosOp::Read, ioerr::kDiskReadError,
       [&] {
         EXPECT_EQ(open_h(), 0);
         char buf[4];
         int e = DosRead(h, buf, 4, &done);
         DosClose(h);
         return e;
       },
       [&] { return done == 0; }},
      {"open", DosOp::Open, ioerr::kTooManyFiles, open_h, [] { return true; }},
      {"create", DosOp::Create, ioerr::kAccessDenied, [&] { return DosCreate("NEW.TXT", &h); },
       [&] { return !Exists("new.txt"); }},
      {"rename across devices", DosOp::Rename, ioerr::kNotSameDevice,
       [&] { return DosRename("SRC.TXT", "DST.TXT"); },
       [&] { return Exists("src.txt") && !Exists("dst.txt"); }},
      {"delete", DosOp::Delete, ioerr::kAccessDenied, [&] { return DosDelete("SRC.TXT"); },
       [&] { return Exists("src.txt"); }},
      {"close", DosOp::Close, ioerr::kDiskWriteError,
       [&] {
         // Even a failed close frees the handle: the unchanged check's second close gets
         // kInvalidHandle.
         EXPECT_EQ(open_h(), 0);
         return DosClose(h);
       },
       [&] { return DosClose(h) == ioerr::kInvalidHandle; }},  // freed all the same
  };
  for (const Row& r : rows) {
    // The count of 2 arms exactly two failures. The first two calls fail with the injected code,
    // and the third succeeds.
    DosFailNext(r.op, r.error, 2);
    EXPECT_EQ(r.call(), r.error) << r.what;
    EXPECT_TRUE(r.unchanged()) << r.what;
    EXPECT_EQ(r.call(), r.error) << r.what << " (second)";
    EXPECT_TRUE(r.unchanged()) << r.what << " (second)";
    // Disarmed after its count: the same call now works.
    EXPECT_EQ(r.call(), 0) << r.what << " (third)";
    // The file, destination and new file are restored between rows, so each row starts from
    // src.txt holding "data".
    Touch("src.txt", "data");
    fs::remove(Path("dst.txt"));
    fs::remove(Path("new.txt"));
  }
}

}  // namespace
}  // namespace pc

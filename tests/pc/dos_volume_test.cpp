// Volumes in the DOS file services: a claimed file as a read-only directory,
// over an in-memory volume whose Linux file is a real one in a temporary
// directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "tests/support/temp_dir.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// A volume over a table of paths: a trailing "/" marks a folder, "!" before
// the contents a file that fails its check.
struct FakeVolume : Volume {
  // Keys are paths relative to the volume's top. A folder is a key ending in "/" with empty
  // contents, so "GROUP/" and "GROUP/INFO.TXT" are separate entries, and the map's sorted order
  // sets the order of every listing.
  std::map<std::string, std::string> files;

  // Fills out with the direct children of folder, where an empty folder means the top. It fails,
  // leaving out untouched, when a named folder has no "/" key; the search under NOPE expects that
  // to surface as path not found.
  bool List(const std::string& folder, std::vector<VolumeEntry>& out) override {
    if (!folder.empty() && !files.count(folder + "/")) return false;
    out.clear();
    std::string prefix = folder.empty() ? "" : folder + "/";
    for (const auto& [path, data] : files) {
      // Skips keys outside the folder and the folder's own key. For folder "GROUP" the prefix
      // "GROUP/" keeps "GROUP/INFO.TXT" but skips "GROUP/" itself and "ART.ANS".
      if (path.compare(0, prefix.size(), prefix) != 0 || path == prefix) continue;
      std::string rest = path.substr(prefix.size());
      size_t slash = rest.find('/');
      // A slash before the last character means a deeper level. At the top, "GROUP/INFO.TXT" has
      // its slash at 5 of 14 and is skipped, while "GROUP/" has its slash at 5 of 6 and is kept as
      // a folder.
      if (slash != std::string::npos && slash + 1 != rest.size()) continue;
      bool dir = slash != std::string::npos;
      // A folder is named without its slash and reports the size of its empty contents, 0. Every
      // entry gets the same fixed 1994 time, which the record test reads back as the year.
      out.push_back(
          {dir ? rest.substr(0, slash) : rest, dir, data.size(), PackTime({1994, 5, 6, 7, 8, 10})});
    }
    return true;
  }
  bool Stat(const std::string& path, VolumeEntry& out) override {
    // Tries the name as a file, then as a folder, so the caller need not know which it is; the
    // first match wins.
    for (const std::string& key : {path, path + "/"}) {
      auto it = files.find(key);
      if (it == files.end()) continue;
      out = {fs::path(path).filename().string(), key.back() == '/', it->second.size(),
             PackTime({1994, 5, 6, 7, 8, 10})};
      return true;
    }
    return false;
  }
  bool Read(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    // Contents starting with "!" mark a file that fails its check: the error text is set and the
    // read fails without filling out, as for BAD.ANS.
    if (it->second.rfind("!", 0) == 0) {
      error = "the CRC-32 does not match; damaged";
      return false;
    }
    out.assign(it->second.begin(), it->second.end());
    return true;
  }
};

// Counts successful opens, so a test can tell whether the services opened a pack again or kept the
// one they had; SetUp clears it.
int g_opens = 0;

bool ClaimsPak(std::string_view name) {
  // The ending is compared case-sensitively, and at least one character must come before it, so
  // "x.pak" is claimed but a bare ".pak" is not.
  return name.size() > 4 && name.substr(name.size() - 4) == ".pak";
}

// Only a file whose first line is exactly "PAK" becomes a volume. Other lines are ignored, so a
// rewritten pack yields the same entries. On failure the error text is what volume_error is
// expected to hold afterwards.
std::unique_ptr<Volume> OpenPak(const std::string& path, std::string& error) {
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  if (first != "PAK") {
    error = "not a pack";
    return nullptr;
  }
  // Counted only after the check passes, so refusing fake.pak leaves the count as it was.
  ++g_opens;
  auto v = std::make_unique<FakeVolume>();
  // ART.ANS is seven bytes (the escape, "[2J", "ART"), which the size and seek test relies on.
  // "Long Name.ans" needs a short name, and BAD.ANS fails its read.
  v->files = {{"ART.ANS", "\x1b[2JART"},
              {"Long Name.ans", "long"},
              {"GROUP/", ""},
              {"GROUP/INFO.TXT", "info"},
              {"BAD.ANS", "!broken"}};
  return v;
}

class DosVolumeTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh temporary directory as the DOS current directory, the pack
  // opener installed, the count at zero and art.pak written as a valid pack.
  void SetUp() override {
    root_ = zvtest::MakeTempDir("dos_volume_", fs::temp_directory_path().string());
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(DosChDir(root_), 0);
    g_dos().opener = {ClaimsPak, OpenPak};
    g_opens = 0;
    Write("art.pak", "PAK\n");
  }
  void TearDown() override { zvtest::RemoveTempDir(root_); }
  void Write(const std::string& rel, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next DOS call sees it.
    std::ofstream(root_ + "/" + rel, std::ios::binary) << content;
  }
  // Appends "/" to directory names so packs shown as directories can be told from files. The loop
  // ends at the first nonzero result, so a failing first search gives an empty list.
  static std::vector<std::string> Names(std::string_view mask, uint8_t attr) {
    std::vector<std::string> out;
    SearchRec rec;
    for (int e = DosFindFirst(mask, attr, &rec); e == 0; e = DosFindNext(&rec))
      out.push_back(rec.Name + ((rec.Attr & faDirectory) ? "/" : ""));
    return out;
  }
  // Reads in 3-byte pieces, so results cross piece boundaries. A failed open returns its error
  // number in angle brackets, such as "<154>", and stores it when asked.
  static std::string ReadAll(std::string_view name, int* error = nullptr) {
    uint16_t h = 0;
    int e = DosOpen(name, kOpenRead, &h);
    if (error) *error = e;
    if (e != 0) return "<" + std::to_string(e) + ">";
    std::string out;
    char buf[3];
    uint16_t got = 0;
    while (DosRead(h, buf, sizeof buf, &got) == 0 && got > 0) out.append(buf, got);
    DosClose(h);
    return out;
  }

  MachineScope machine_;
  std::string root_;
};

TEST_F(DosVolumeTest, APackIsADirectoryToSearchesThatTakeDirectories) {
  Write("plain.txt", "x");
  EXPECT_EQ(Names("*.*", faAnyFile),
            (std::vector<std::string>{"./", "../", "ART.PAK/", "PLAIN.TXT"}));
  // With attribute 0 the pack is a plain file, and "." and ".." are left out.
  EXPECT_EQ(Names("*.*", 0), (std::vector<std::string>{"ART.PAK", "PLAIN.TXT"}));
  // Listing the directory opens no pack; the pack itself is still a file.
  EXPECT_EQ(g_opens, 0);
  EXPECT_EQ(ReadAll("ART.PAK"), "PAK\n");
  EXPECT_EQ(g_opens, 0);
}

TEST_F(DosVolumeTest, EntriesGetDosNamesAndRecords) {
  EXPECT_EQ(
      Names("ART.PAK\\*.*", faAnyFile),
      (std::vector<std::string>{"./", "../", "ART.ANS", "BAD.ANS", "GROUP/", "LONGNA~1.ANS"}));
  EXPECT_EQ(Names("art.pak/GROUP/*.TXT", faAnyFile), (std::vector<std::string>{"INFO.TXT"}));
  SearchRec rec;
  ASSERT_EQ(DosFindFirst("ART.PAK\\LONGNA~1.ANS", faAnyFile, &rec), 0);
  EXPECT_EQ(rec.Size, 4u);
  EXPECT_EQ(rec.Attr, faReadOnly);
  EXPECT_EQ(UnpackTime(rec.Time).Year, 1994);
  EXPECT_EQ(DosFindFirst("ART.PAK\\NONE.ANS", faAnyFile, &rec), ioerr::kFileNotFound);
  EXPECT_EQ(DosFindFirst("ART.PAK\\NOPE\\*.*", faAnyFile, &rec), ioerr::kPathNotFound);
  EXPECT_EQ(g_opens, 1);  // opened once, kept
}

TEST_F(DosVolumeTest, ChangingDirectoryEntersThePackAndLeavesItByDotDot) {
  ASSERT_EQ(DosChDir("art.pak"), 0);
  EXPECT_EQ(DosGetCurDir(), root_ + "/art.pak");
  EXPECT_EQ(ReadAll("Long Name.ans"), "long");
  // The long name and its short form open the same entry.
  EXPECT_EQ(ReadAll("longna~1.ans"), "long");
  ASSERT_EQ(DosChDir("GROUP"), 0);
  EXPECT_EQ(DosGetCurDir(), root_ + "/art.pak/GROUP");
  EXPECT_EQ(Names("*.*", faAnyFile), (std::vector<std::string>{"./", "../", "INFO.TXT"}));
  // ".." from GROUP leads to the pack's top, not out of the pack.
  EXPECT_EQ(ReadAll("..\\ART.ANS"), "\x1b[2JART");
  EXPECT_EQ(DosChDir("INFO.TXT"), ioerr::kPathNotFound);
  ASSERT_EQ(DosChDir(".."), 0);
  ASSERT_EQ(DosChDir(".."), 0);
  EXPECT_EQ(DosGetCurDir(), root_);
  // A file that only looks like a pack is no directory.
  Write("fake.pak", "not one\n");
  EXPECT_EQ(DosChDir("fake.pak"), ioerr::kPathNotFound);
  EXPECT_EQ(g_dos().volume_error, "not a pack");
}

TEST_F(DosVolumeTest, FilesReadSeekAndSizeFromMemory) {
  uint16_t h = 0;
  ASSERT_EQ(DosOpen("ART.PAK\\ART.ANS", kOpenRead, &h), 0);
  uint32_t size = 0, pos = 0;
  EXPECT_EQ(DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 7u);
  char buf[16];
  uint16_t got = 0;
  // Seeking to 4 skips the four-byte escape, leaving "ART". The position then ends at 7, and a
  // further read gives 0 bytes rather than an error.
  ASSERT_EQ(DosSeek(h, 4), 0);
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "ART");
  EXPECT_EQ(DosFilePos(h, &pos), 0);
  EXPECT_EQ(pos, 7u);
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(DosWrite(h, "x", 1, &got), ioerr::kAccessDenied);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(DosRead(h, buf, 1, &got), ioerr::kInvalidHandle);
  // Opening a folder, a damaged file and a missing one.
  EXPECT_EQ(DosOpen("ART.PAK\\GROUP", kOpenRead, &h), ioerr::kAccessDenied);
  int error = 0;
  EXPECT_EQ(ReadAll("ART.PAK\\BAD.ANS", &error), "<154>");
  EXPECT_EQ(g_dos().volume_error, "the CRC-32 does not match; damaged");
  EXPECT_EQ(ReadAll("ART.PAK\\GONE.ANS"), "<2>");
  // Handles of volume files count against the fifteen.
  std::vector<uint16_t> open;
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    ASSERT_EQ(DosOpen("ART.PAK\\ART.ANS", kOpenRead, &h), 0);
    open.push_back(h);
  }
  EXPECT_EQ(DosOpen("ART.PAK\\ART.ANS", kOpenRead, &h), ioerr::kTooManyFiles);
  for (uint16_t each : open) DosClose(each);
}

TEST_F(DosVolumeTest, NothingInsideAPackChanges) {
  uint16_t h = 0;
  Write("out.txt", "x");
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"open for writing", DosOpen("ART.PAK\\ART.ANS", kOpenReadWrite, &h),
       ioerr::kDiskWriteProtected},
      {"create a new file", DosCreate("ART.PAK\\NEW.ANS", &h), ioerr::kDiskWriteProtected},
      {"create over a file", DosCreate("ART.PAK\\ART.ANS", &h), ioerr::kDiskWriteProtected},
      {"delete", DosDelete("ART.PAK\\ART.ANS"), ioerr::kDiskWriteProtected},
      {"delete a missing file", DosDelete("ART.PAK\\GONE.ANS"), ioerr::kFileNotFound},
      {"rename inside", DosRename("ART.PAK\\ART.ANS", "ART.PAK\\NEW.ANS"),
       ioerr::kDiskWriteProtected},
      {"move out", DosRename("ART.PAK\\ART.ANS", "NEW.ANS"), ioerr::kDiskWriteProtected},
      {"move in", DosRename("OUT.TXT", "ART.PAK\\OUT.TXT"), ioerr::kDiskWriteProtected},
      {"move out by real name", DosRenameToReal("ART.PAK\\ART.ANS", root_ + "/new.ans"),
       ioerr::kDiskWriteProtected},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Inside the pack, "." and a name with a separator after it are its top,
  // never the Linux file under it.
  EXPECT_EQ(DosOpen("ART.PAK\\", kOpenRead, &h), ioerr::kAccessDenied);
  ASSERT_EQ(DosChDir("ART.PAK"), 0);
  EXPECT_EQ(DosOpen(".", kOpenRead, &h), ioerr::kAccessDenied);
  EXPECT_EQ(DosDelete("."), ioerr::kDiskWriteProtected);
  EXPECT_EQ(DosRename(".", "..\\MOVED.PAK"), ioerr::kDiskWriteProtected);
  EXPECT_EQ(DosCreate(".", &h), ioerr::kDiskWriteProtected);
  ASSERT_EQ(DosChDir(".."), 0);
  // After every refused change, the pack file, out.txt and the pack's contents are as they were,
  // and no new.ans appeared.
  EXPECT_EQ(ReadAll("ART.PAK"), "PAK\n");
  EXPECT_TRUE(fs::exists(root_ + "/out.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/new.ans"));
  EXPECT_EQ(ReadAll("ART.PAK\\ART.ANS"), "\x1b[2JART");
}

TEST_F(DosVolumeTest, AChangedPackIsOpenedAgain) {
  EXPECT_EQ(ReadAll("ART.PAK\\ART.ANS"), "\x1b[2JART");
  EXPECT_EQ(ReadAll("ART.PAK\\ART.ANS"), "\x1b[2JART");
  EXPECT_EQ(g_opens, 1);
  // New, longer contents make the next search open the pack again, so the count rises to 2.
  Write("art.pak", "PAK\nchanged and longer\n");
  EXPECT_EQ(Names("ART.PAK\\*.ANS", 0),
            (std::vector<std::string>{"ART.ANS", "BAD.ANS", "LONGNA~1.ANS"}));
  EXPECT_EQ(g_opens, 2);
  // Without an opener a pack is only a file.
  g_dos().opener = {};
  EXPECT_EQ(DosChDir("art.pak"), ioerr::kPathNotFound);
  EXPECT_EQ(Names("*.*", faAnyFile), (std::vector<std::string>{"./", "../", "ART.PAK"}));
}

}  // namespace
}  // namespace pc

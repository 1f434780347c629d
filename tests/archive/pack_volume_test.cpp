// Packs as volumes of the DOS file layer: zip packs made here, and the other
// formats made with bsdtar (skipped without it).
#include "archive/pack_volume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/runtime.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using zvtest::Entry;

class PackVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zvtest::MakeTempDir("pack_volume_", fs::temp_directory_path().string());
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(pc::DosChDir(root_), 0);
    pc::g_dos().opener = archive::kPackOpener;
  }
  void TearDown() override { zvtest::RemoveTempDir(root_); }
  void Write(const std::string& rel, const std::string& bytes) const {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  // Every entry a search finds, folders marked with "/".
  static std::vector<std::string> Names(std::string_view mask) {
    std::vector<std::string> out;
    pc::SearchRec rec;
    for (int e = pc::DosFindFirst(mask, pc::faAnyFile, &rec); e == 0; e = pc::DosFindNext(&rec))
      if (rec.Name != "." && rec.Name != "..")
        out.push_back(rec.Name + ((rec.Attr & pc::faDirectory) ? "/" : ""));
    return out;
  }
  // A file's bytes through a handle, or "<error>" with the volume's message.
  static std::string ReadAll(std::string_view name) {
    uint16_t h = 0;
    if (int e = pc::DosOpen(name, pc::kOpenRead, &h); e != 0)
      return "<" + std::to_string(e) + "> " + pc::g_dos().volume_error;
    std::string out;
    char buf[4096];
    uint16_t got = 0;
    while (pc::DosRead(h, buf, sizeof buf, &got) == 0 && got > 0) out.append(buf, got);
    pc::DosClose(h);
    return out;
  }

  pc::MachineScope machine_;
  std::string root_;
};

TEST_F(PackVolumeTest, AZipPackAsADirectoryTree) {
  zvtest::ZipEntrySpec secret = Entry("SECRET.ANS", "hidden");
  secret.flags = 1;
  zvtest::ZipEntrySpec crc = Entry("CRC.ANS", "changed", 8);
  crc.crc = 0x12345678;
  Write("pack.zip", zvtest::MakeZip({
                        Entry("Group Art/Sunset Boulevard.ans", "sunset", 8),
                        Entry("Group Art/", ""),
                        Entry("deep/er/X.ANS", "x"),  // folders only implied
                        Entry("A.ANS", "first"),
                        Entry("a.ans", "second: a name differing in case"),
                        Entry("A.ANS", "a second entry of one name"),
                        Entry("../../ESCAPE.ANS", "out"),
                        Entry("FILE_ID.DIZ", "pack info"),
                        secret,
                        crc,
                    }));
  EXPECT_EQ(Names("PACK.ZIP\\*.*"),
            (std::vector<std::string>{"A.ANS", "CRC.ANS", "FILE_ID.DIZ", "GROUPA~1/", "SECRET.ANS",
                                      "A~1.ANS", "DEEP/"}));
  EXPECT_EQ(Names("PACK.ZIP\\GROUPA~1\\*.*"), (std::vector<std::string>{"SUNSET~1.ANS"}));
  EXPECT_EQ(ReadAll("pack.zip/Group Art/Sunset Boulevard.ans"), "sunset");
  EXPECT_EQ(ReadAll("PACK.ZIP\\DEEP\\ER\\X.ANS"), "x");
  EXPECT_EQ(ReadAll("PACK.ZIP\\A.ANS"), "first");
  EXPECT_EQ(ReadAll("PACK.ZIP\\A~1.ANS"), "second: a name differing in case");
  EXPECT_EQ(ReadAll("PACK.ZIP\\SECRET.ANS"), "<154> encrypted; not read");
  EXPECT_EQ(ReadAll("PACK.ZIP\\CRC.ANS"),
            "<154> fails its CRC-32 check (recorded 12345678, found a3f33dfa); not shown");
  // Nothing of the pack is written, and nothing leaves it.
  EXPECT_FALSE(fs::exists(root_ + "/ESCAPE.ANS"));
  EXPECT_EQ(pc::DosDelete("PACK.ZIP\\A.ANS"), pc::ioerr::kDiskWriteProtected);
  EXPECT_EQ(ReadAll("PACK.ZIP\\A.ANS"), "first");
}

TEST_F(PackVolumeTest, ADamagedOrFalsePackIsNoDirectory) {
  Write("cut.zip", zvtest::MakeZip({Entry("A.ANS", "a")}).substr(0, 20));
  EXPECT_EQ(pc::DosChDir("cut.zip"), pc::ioerr::kPathNotFound);
  EXPECT_EQ(pc::g_dos().volume_error, "not a zip archive (no end of central directory record)");
  fs::create_directory(root_ + "/real.zip");  // a directory so named stays one
  Write("real.zip/IN.ANS", "in");
  EXPECT_EQ(ReadAll("REAL.ZIP\\IN.ANS"), "in");
}

// A member larger than a volume reads is refused before anything is
// allocated for it.
TEST_F(PackVolumeTest, AMemberOverTheLimitIsRefused) {
  zvtest::ZipEntrySpec big = Entry("BIG.ANS", "", 8);
  big.packed = zvtest::DeflatedZeros(archive::kMaxVolumeFileBytes + 1);
  big.size = static_cast<uint32_t>(archive::kMaxVolumeFileBytes + 1);
  Write("big.zip", zvtest::MakeZip({big}));
  EXPECT_EQ(ReadAll("BIG.ZIP\\BIG.ANS"),
            "<154> 33554433 bytes; members of more than 32 MiB are not read");
}

bool HaveBsdtar() {
  return std::system("command -v bsdtar >/dev/null 2>&1") == 0;
}

// tar and 7-Zip packs through libarchive, made with bsdtar from a folder
// holding corpus art, a subfolder and a link out of the pack.
TEST_F(PackVolumeTest, OtherFormatsThroughLibarchive) {
  if (!HaveBsdtar()) GTEST_SKIP() << "no bsdtar";
  const std::vector<std::string> art = zvtest::CorpusContents();
  ASSERT_FALSE(art.empty());
  Write("src/Long Art Name.ans", art.front());
  Write("src/SUB/B.ANS", "b");
  fs::create_symlink("/etc/passwd", root_ + "/src/LINK.ANS");
  for (const char* format : {"ustar", "7zip"}) {
    SCOPED_TRACE(format);
    const std::string name = std::string("pack.") + (format[0] == 'u' ? "tar" : "7z");
    ASSERT_EQ(std::system(("cd '" + root_ + "/src' && bsdtar --format " + format + " -cf '../" +
                           name + "' 'Long Art Name.ans' SUB LINK.ANS")
                              .c_str()),
              0);
    const std::string top = name + "\\";
    EXPECT_EQ(Names(top + "*.*"), (std::vector<std::string>{"LONGAR~1.ANS", "SUB/"}));
    EXPECT_EQ(ReadAll(top + "LONGAR~1.ANS"), art.front());
    EXPECT_EQ(ReadAll(top + "SUB\\B.ANS"), "b");
    uint16_t h = 0;
    EXPECT_EQ(pc::DosCreate(top + "NEW.ANS", &h), pc::ioerr::kDiskWriteProtected);
  }
  // 7-Zip checks its data: with a byte of it changed, the pack or the file is
  // refused with a message, never shown.
  std::ifstream in(root_ + "/pack.7z", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 64u);
  bytes[40] = static_cast<char>(bytes[40] ^ 0x55);
  Write("bad.7z", bytes);
  const std::string got = ReadAll("BAD.7Z\\LONGAR~1.ANS");
  EXPECT_EQ(got.front(), '<') << got;
  EXPECT_FALSE(pc::g_dos().volume_error.empty());
}

}  // namespace

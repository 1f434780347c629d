// Zip packs where the options beside the show take files: members named
// "pack.zip:MEMBER" or "pack.zip/MEMBER" load like files, a pack as an
// argument gives its description and screen members, --info lists it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "viewer/command_line.h"
#include "viewer/files.h"

namespace {

using zvtest::Entry;

// Fixture giving each test a fresh temporary directory holding pack.zip, built from the first two
// corpus files; art_path_ names the second corpus file on disk, whose bytes are art_[1], the same
// bytes as the ART/Zeta.ans member.
class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = zvtest::MakeTempDir("zvpack");
    // An empty path means no directory was made; the assertion in SetUp stops the test before it
    // writes anywhere.
    ASSERT_FALSE(dir_.empty());
    const auto files = zvtest::CorpusFiles();
    const auto contents = zvtest::CorpusContents();
    // At least two corpus files are needed to fill art_[0] and art_[1]; with fewer, the test is
    // skipped rather than failed.
    if (files.size() < 2) GTEST_SKIP() << "no corpus";
    art_ = {contents[0], contents[1]};
    art_path_ = files[1].string();
    zvtest::ZipEntrySpec secret = Entry("ART/SECRET.ANS", art_[0]);
    // In a zip, general-purpose flag bit 0 marks a member as encrypted, which the loader refuses
    // with "encrypted; not read".
    secret.flags = 1;
    zvtest::ZipEntrySpec broken = Entry("ART/BROKEN.ANS", art_[0], 8);
    // A CRC of 1 cannot match the member's bytes, so reading it fails its CRC-32 check.
    broken.crc = 1;
    // Six members, the count that --info reports; the description ends in 0x1A and holds 0xDB
    // bytes, which the --info test expects dropped and shown as U+2588.
    WriteFile("pack.zip",
              zvtest::MakeZip({Entry("ART/Zeta.ans", art_[1], 8), Entry("README.TXT", "not art"),
                               Entry("ART/ALPHA.ANS", art_[0]), secret, broken,
                               Entry("file_id.diz", "\xDB THE PACK \xDB\r\nline two\r\n\x1A", 8)}));
  }
  void TearDown() override { zvtest::RemoveTempDir(dir_); }
  void WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream writes and closes at the end of this statement; a failed write is not
    // checked here.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string Pk() const { return dir_ + "/pack.zip"; }

  std::string dir_;
  std::vector<std::string> art_;
  std::string art_path_;
};

TEST_F(Pack, MembersLoadLikeFiles) {
  struct Case {
    std::string path;
    std::string bytes;  // empty: refused with this error
    std::string error;
  } cases[] = {
      {Pk() + ":ART/ALPHA.ANS", art_[0], ""},
      {Pk() + "/ART/Zeta.ans", art_[1], ""},
      {Pk() + ":art/zeta.ANS", art_[1], ""},
      {Pk() + ":ART/NONE.ANS", "", "no member of that name in the archive"},
      {Pk() + ":ART/SECRET.ANS", "", "encrypted; not read"},
      {Pk() + ":ART/BROKEN.ANS", "", "fails its CRC-32 check"},
      {Pk() + ":ART", "", "no member of that name in the archive"},
      {dir_ + "/missing.zip:A.ANS", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    viewer::ScreenFile file;
    std::string error;
    const bool ok = viewer::LoadScreenFile(c.path, file, error);
    EXPECT_EQ(ok, c.error.empty()) << error;
    if (ok) {
      EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), c.bytes);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // A refused load leaves no partial bytes in the file.
      EXPECT_TRUE(file.bytes.empty());
    }
  }
}

TEST_F(Pack, AsAnArgumentGivesTheDescriptionFirstThenScreens) {
  std::vector<std::string> errors;
  // README.TXT is left out as not art, while the encrypted and broken members are still listed and
  // fail only when loaded.
  const auto files = viewer::ExpandPaths({Pk()}, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(files, (std::vector<std::string>{Pk() + ":file_id.diz", Pk() + ":ART/ALPHA.ANS",
                                             Pk() + ":ART/BROKEN.ANS", Pk() + ":ART/SECRET.ANS",
                                             Pk() + ":ART/Zeta.ans"}));
  WriteFile("junk.zip", "not a zip");
  // errors was empty before this call, so its single entry comes from junk.zip.
  viewer::ExpandPaths({dir_ + "/junk.zip"}, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("not a zip archive"), std::string::npos);
}

TEST_F(Pack, InfoListsThePackDescriptionFirst) {
  std::string out, errors;
  EXPECT_EQ(viewer::RunInfo({Pk()}, out, errors), 0);
  EXPECT_EQ(errors, "");
  const size_t diz = out.find("file_id.diz:\n\u2588 THE PACK \u2588\nline two\n");
  ASSERT_NE(diz, std::string::npos) << out;
  EXPECT_LT(diz, out.find("ART/Zeta.ans"));
  EXPECT_NE(out.find("a zip archive of 6 members"), std::string::npos);
  EXPECT_NE(out.find("ART/SECRET.ANS  (encrypted; not read)"), std::string::npos) << out;
  // A member's own record, like a file's.
  out.clear();
  EXPECT_EQ(viewer::RunInfo({Pk() + ":ART/ALPHA.ANS"}, out, errors), 0);
  // An rfind at position 0 returning 0 means the output starts with the member's full path.
  EXPECT_EQ(out.rfind(Pk() + ":ART/ALPHA.ANS:\n", 0), 0u);
}

TEST_F(Pack, PrintOfAMemberIsPrintOfTheFile) {
  std::string from_pack, from_file, errors;
  EXPECT_EQ(viewer::RunPrint({Pk() + ":ART/Zeta.ans"}, std::nullopt, -1, from_pack, errors), 0);
  EXPECT_EQ(viewer::RunPrint({art_path_}, std::nullopt, -1, from_file, errors), 0);
  // Equal output is expected because art_path_ and the Zeta.ans member hold the same bytes.
  EXPECT_EQ(from_pack, from_file);
  EXPECT_EQ(errors, "");
  // from_pack is reused; only the return code of 1 and the error text are checked.
  EXPECT_EQ(viewer::RunPrint({Pk() + ":ART/BROKEN.ANS"}, std::nullopt, -1, from_pack, errors), 1);
  EXPECT_NE(errors.find("pack.zip:ART/BROKEN.ANS: fails its CRC-32 check"), std::string::npos);
}

}  // namespace

// A pack of another format (made with bsdtar, skipped without it) is taken
// as a zip pack is: its description first, its members loaded like files,
// --info's list.
TEST_F(Pack, OtherFormatsAreTakenTheSameWay) {
  if (std::system("command -v bsdtar >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bsdtar";
  std::filesystem::create_directories(dir_ + "/src/ART");
  std::ofstream(dir_ + "/src/ART/Zeta.ans", std::ios::binary) << art_[1];
  std::ofstream(dir_ + "/src/FILE_ID.DIZ", std::ios::binary) << "THE PACK\r\n";
  std::ofstream(dir_ + "/src/README.TXT", std::ios::binary) << "not art";
  // Running from src keeps the member names relative, such as ART/Zeta.ans.
  ASSERT_EQ(std::system(("cd '" + dir_ + "/src' && bsdtar --format 7zip -cf ../pack.7z ART " +
                         "FILE_ID.DIZ README.TXT")
                            .c_str()),
            0);
  const std::string pk = dir_ + "/pack.7z";
  std::vector<std::string> errors;
  // An upper-case FILE_ID.DIZ is still taken as the description, and README.TXT is still left out.
  EXPECT_EQ(viewer::ExpandPaths({pk}, errors),
            (std::vector<std::string>{pk + ":FILE_ID.DIZ", pk + ":ART/Zeta.ans"}));
  EXPECT_TRUE(errors.empty());
  viewer::ScreenFile file;
  std::string error;
  ASSERT_TRUE(viewer::LoadScreenFile(pk + "/ART/Zeta.ans", file, error)) << error;
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), art_[1]);
  EXPECT_FALSE(viewer::LoadScreenFile(pk + ":ART/NONE.ANS", file, error));
  EXPECT_EQ(error, "no member of that name in the archive");
  std::string out, info_errors;
  EXPECT_EQ(viewer::RunInfo({pk}, out, info_errors), 0);
  EXPECT_NE(out.find("a pack of 3 files\nFILE_ID.DIZ:\nTHE PACK\n"), std::string::npos) << out;
  // --info lists README.TXT, indented, even though ExpandPaths skips it.
  EXPECT_NE(out.find("  README.TXT\n"), std::string::npos) << out;
}

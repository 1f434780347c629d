#include "archive/zip.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "archive/codecs.h"
#include "archive/pack_volume.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using archive::ZipArchive;
using archive::ZipMember;
using zvtest::ZipEntrySpec;

const fs::path kArchives = ZV_SOURCE_DIR "/tests/data/archives";
constexpr uint64_t kLimit = 16u << 20;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<fs::path> TestArchives() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kArchives))
    if (e.path().extension() == ".zip") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every member of every test archive decodes to its recorded size and CRC-32,
// and members with the same CRC-32 (the same file, by any method and name)
// decode to the same bytes: each decoder checked against the others.
TEST(ZipCorpus, EveryMethodDecodesToTheSameBytes) {
  std::map<uint32_t, std::vector<uint8_t>> by_crc;
  std::map<uint32_t, std::string> first_seen;
  std::set<uint16_t> methods;
  const auto archives = TestArchives();
  ASSERT_GE(archives.size(), 13u);
  for (const fs::path& path : archives) {
    SCOPED_TRACE(path.filename().string());
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(archive::OpenZip(path, zip, error)) << error;
    ASSERT_FALSE(zip.members.empty());
    for (const ZipMember& m : zip.members) {
      if (m.is_dir) continue;
      SCOPED_TRACE(m.name + " " + archive::MethodName(m.method));
      std::vector<uint8_t> out;
      ASSERT_TRUE(archive::ReadMember(zip, m, kLimit, out, error)) << error;
      ASSERT_EQ(out.size(), m.size);
      methods.insert(m.method);
      auto [it, fresh] = by_crc.emplace(m.crc32, out);
      if (fresh) first_seen[m.crc32] = path.filename().string() + ":" + m.name;
      EXPECT_TRUE(it->second == out) << "differs from " << first_seen[m.crc32];
    }
  }
  EXPECT_EQ(methods, (std::set<uint16_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 14}));
  // The text, the program, the picture, two samples, and two single members.
  EXPECT_EQ(by_crc.size(), 7u);
}

// Names: code page 437 unless the UTF-8 flag is set, Info-ZIP's Unicode path
// field over the header's name, zip64 sizes and offsets.
TEST(ZipCorpus, MemberNames) {
  struct Case {
    const char* archive;
    const char* name;
  } cases[] = {
      {"sharpcompress__Zip.implode.zip",
       "\u0393\u00d1\u00df\u0393.txt"},                                  // CP437 bytes E2 A5 E1 E2
      {"sharpcompress__Zip.zip64.zip", "\u0442\u0435\u0441\u0442.txt"},  // UTF-8 flag
      {"sharpcompress__Zip.UnicodePathExtra.zip", nullptr},
      {"sharpcompress__Zip.deflate.zip", "jpg/test.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(archive::OpenZip(kArchives / c.archive, zip, error)) << error;
    if (c.name != nullptr) {
      EXPECT_NE(archive::FindMember(zip, c.name), nullptr);
    } else {
      // The Unicode field's name is Japanese: all of it valid UTF-8 beyond ASCII.
      ASSERT_EQ(zip.members.size(), 1u);
      EXPECT_EQ(zip.members[0].name.substr(zip.members[0].name.size() - 8), "_wav.frq");
      EXPECT_EQ(static_cast<unsigned char>(zip.members[0].name[0]) & 0xF0, 0xE0);
    }
  }
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(archive::OpenZip(kArchives / "sharpcompress__Zip.reduce1.zip", zip, error));
  EXPECT_NE(archive::FindMember(zip, "test.exe"), nullptr);  // case-blind after the exact name
  EXPECT_EQ(archive::FindMember(zip, "test.ex"), nullptr);
}

// A pack made here from the corpus's art reads back byte for byte.
TEST(ZipCorpus, PackOfCorpusArt) {
  const auto files = zvtest::CorpusFiles();
  const auto contents = zvtest::CorpusContents();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::vector<ZipEntrySpec> specs;
  for (size_t i = 0; i < files.size() && i < 40; ++i)
    specs.push_back(
        zvtest::Entry("ART/" + files[i].filename().string(), contents[i], i % 2 ? 8 : 0));
  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(archive::OpenZipBytes(Bytes(zvtest::MakeZip(specs)), zip, error)) << error;
  ASSERT_EQ(zip.members.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const ZipMember* m = archive::FindMember(zip, specs[i].name);
    ASSERT_NE(m, nullptr) << specs[i].name;
    std::vector<uint8_t> out;
    ASSERT_TRUE(archive::ReadMember(zip, *m, kLimit, out, error)) << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), specs[i].data) << specs[i].name;
  }
}

struct Hostile {
  const char* what;
  std::string archive;
  std::string message;  // from opening, or else from reading the first member
};

std::vector<Hostile> HostileCases() {
  const std::string art(3000, 'A');
  const size_t zeros = 100u << 20;
  const std::string bomb = zvtest::DeflatedZeros(zeros);  // 100 MiB of zeros in about 100 KiB
  ZipEntrySpec big = zvtest::Entry("BIG.ANS", art);
  big.size = 0xFFFFFFFE;
  ZipEntrySpec honest_bomb = zvtest::Entry("BOMB.ANS", "", 8);
  honest_bomb.packed = bomb;
  honest_bomb.size = static_cast<uint32_t>(zeros);
  ZipEntrySpec lying_bomb = zvtest::Entry("BOMB.ANS", std::string(1000, '\0'), 8);
  lying_bomb.packed = bomb;
  ZipEntrySpec crc = zvtest::Entry("CRC.ANS", art, 8);
  crc.crc = 0x12345678;
  ZipEntrySpec secret = zvtest::Entry("SECRET.ANS", art);
  secret.flags = 1;
  ZipEntrySpec link = zvtest::Entry("LINK.ANS", "/etc/passwd");
  link.unix_mode = 0120777;
  ZipEntrySpec shortened = zvtest::Entry("SHORT.ANS", art, 8);
  shortened.packed = zvtest::Deflated(art).substr(0, 8);
  ZipEntrySpec method = zvtest::Entry("ODD.ANS", art, 97);
  std::string truncated = zvtest::MakeZip({zvtest::Entry("A.ANS", art, 8)});
  truncated.resize(truncated.size() - 10);
  std::string outside = zvtest::MakeZip({zvtest::Entry("A.ANS", art)});
  outside[outside.size() - 22 + 19] = 0x7F;  // the directory's offset far past the file
  return {
      {"a member claiming 4 GB", zvtest::MakeZip({big}),
       "4294967294 bytes; members of more than 16 MiB are not read"},
      {"a bomb that says its size", zvtest::MakeZip({honest_bomb}),
       "104857600 bytes; members of more than 16 MiB are not read"},
      {"a bomb that hides its size", zvtest::MakeZip({lying_bomb}), archive::kGoesOn},
      {"10 million members claimed", zvtest::MakeZip({zvtest::Entry("A.ANS", art)}, 10000000),
       "the zip archive's directory claims 10000000 members; more than 100000 are not read"},
      {"a wrong CRC-32", zvtest::MakeZip({crc}),
       "fails its CRC-32 check (recorded 12345678, found 93aaf669); not shown"},
      {"an encrypted member", zvtest::MakeZip({secret}), "encrypted; not read"},
      {"a symbolic link", zvtest::MakeZip({link}), "a symbolic link; not followed"},
      {"a name climbing out", zvtest::MakeZip({zvtest::Entry("../../ETC/X.ANS", art)}),
       "a name that leaves the archive (absolute, or with \"..\"); not read"},
      {"an absolute name", zvtest::MakeZip({zvtest::Entry("/tmp/X.ANS", art)}),
       "a name that leaves the archive (absolute, or with \"..\"); not read"},
      {"data cut short", zvtest::MakeZip({shortened}), archive::kEndsEarly},
      {"an unknown method", zvtest::MakeZip({method}),
       "compressed with method 97, which is not supported"},
      {"no end record", truncated, "not a zip archive (no end of central directory record)"},
      {"a directory outside the file", outside, "the zip archive's directory is damaged"},
      {"not a zip at all", art, "not a zip archive (no end of central directory record)"},
  };
}

std::string Outcome(const std::string& bytes) {
  ZipArchive zip;
  std::string error;
  if (!archive::OpenZipBytes(Bytes(bytes), zip, error)) return error;
  if (zip.members.empty()) return "no members";
  std::vector<uint8_t> out;
  if (!archive::ReadMember(zip, zip.members[0], kLimit, out, error)) return error;
  return "read";
}

TEST(ZipHostile, EachRefusedWithItsMessage) {
  for (const Hostile& h : HostileCases()) {
    SCOPED_TRACE(h.what);
    EXPECT_EQ(Outcome(h.archive), h.message);
  }
}

// The hostile archives, opened and read in a child, keep it under 256 MiB
// (its own peak, which includes the archives made in memory).
TEST(ZipHostile, MemoryStaysBounded) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int bad = 0;
    for (const Hostile& h : HostileCases()) bad += Outcome(h.archive) != h.message;
    _exit(bad == 0 ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB at the peak";
}

// The same archives as packs of the show: each one's first member opened
// through the DOS layer, which reads a file whole into its handle. Every one
// is refused, and the child stays under 256 MiB.
TEST(ZipHostile, AsPacksOfTheShowMemoryStaysBounded) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    pc::MachineScope machine;
    const std::string dir = zvtest::MakeTempDir("zip_hostile_", fs::temp_directory_path().string());
    if (dir.empty() || pc::DosChDir(dir) != 0) _exit(2);
    pc::g_dos().opener = archive::kPackOpener;
    int opened = 0;
    for (const Hostile& h : HostileCases()) {
      std::ofstream(dir + "/pack.zip", std::ios::binary | std::ios::trunc) << h.archive;
      pc::SearchRec rec;
      uint16_t handle = 0;
      if (pc::DosFindFirst("PACK.ZIP\\*.*", 0, &rec) == 0 &&
          pc::DosOpen("PACK.ZIP\\" + rec.Name, pc::kOpenRead, &handle) == 0) {
        ++opened;
        pc::DosClose(handle);
      }
    }
    zvtest::RemoveTempDir(dir);
    _exit(opened == 0 ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "KiB at the peak";
}

// The decoders of our own over data cut short or with a byte changed: cut,
// each reports it; changed, each reports it or gives other bytes (the CRC's
// to catch); never a crash or a read out of bounds (the sanitizer build
// watches).
bool DecodeOwn(uint16_t method, uint16_t flags, std::span<const uint8_t> in, std::span<uint8_t> out,
               std::string& error) {
  switch (method) {
    case 1:
      return archive::Unshrink(in, out, error);
    case 6:
      return archive::Explode(in, flags, out, error);
    case 9:
      return archive::Inflate64(in, out, error);
    default:
      return archive::Unreduce(in, method - 1, out, error);
  }
}

TEST(ZipDecoders, DamageIsReported) {
  for (const char* name : {"sharpcompress__Zip.shrink.zip", "sharpcompress__Zip.reduce2.zip",
                           "sharpcompress__Zip.reduce4.zip", "sharpcompress__Zip.implode.zip",
                           "sharpcompress__Zip.deflate64.zip"}) {
    SCOPED_TRACE(name);
    std::ifstream f(kArchives / name, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(f), {}};
    ZipArchive zip;
    std::string error;
    ASSERT_TRUE(archive::OpenZipBytes(file, zip, error));
    for (const ZipMember& m : zip.members) {
      if (m.method == 0 || m.is_dir) continue;
      SCOPED_TRACE(m.name);
      const size_t start = m.local_offset + 30 +
                           (file[m.local_offset + 26] | file[m.local_offset + 27] << 8) +
                           (file[m.local_offset + 28] | file[m.local_offset + 29] << 8);
      const std::span<const uint8_t> packed(file.data() + start, m.packed_size);
      std::vector<uint8_t> out(m.size), whole(m.size);
      ASSERT_TRUE(DecodeOwn(m.method, m.flags, packed, whole, error)) << error;
      for (size_t cut : {size_t{0}, size_t{1}, size_t{100}, packed.size() / 2, packed.size() - 8}) {
        error.clear();
        EXPECT_FALSE(DecodeOwn(m.method, m.flags, packed.first(cut), out, error)) << cut;
        EXPECT_FALSE(error.empty());
      }
      // More wanted than the data holds: the end is seen (the last byte's
      // spare bits may hold a few bytes' worth, so ask for more than that).
      std::vector<uint8_t> longer(m.size + 200);
      EXPECT_FALSE(DecodeOwn(m.method, m.flags, packed, longer, error));
      std::vector<uint8_t> changed(packed.begin(), packed.end());
      for (size_t at = 0; at < changed.size(); at += 97) {
        changed[at] ^= 0x5A;
        error.clear();
        const bool ok = DecodeOwn(m.method, m.flags, changed, out, error);
        EXPECT_TRUE(ok ? out != whole : !error.empty()) << at;
        changed[at] ^= 0x5A;
      }
    }
  }
}

}  // namespace

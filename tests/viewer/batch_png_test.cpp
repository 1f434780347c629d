// --png into a directory: the same pictures whatever the number of threads,
// files that fail beside files that are written, and names that collide.
#include "viewer/batch_png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/corpus.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "viewer/command_line.h"
#include "viewer/files.h"
#include "viewer/png_out.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;

// A few corpus files at the top and two more in a subdirectory.
void MakeSourceTree(const std::string& src) {
  // The loop below reads indices up to 7, so at least eight corpus files are needed. With exactly
  // eight, i * 5 % 8 picks files 0, 5, 2, 7, 4 and 1 for the top level.
  const auto corpus = zvtest::CorpusFiles();
  ASSERT_GE(corpus.size(), 8u);
  fs::create_directories(src + "/sub");
  for (size_t i = 0; i < 6; ++i)
    fs::copy_file(corpus[i * 5 % corpus.size()],
                  src + "/" + corpus[i * 5 % corpus.size()].filename().string());
  // File 1 goes in again under its own name, one level down, so the same name stands at two
  // depths.
  fs::copy_file(corpus[1], src + "/sub/" + corpus[1].filename().string());
  // The upper-case .ANS extension must still be replaced, giving sub/nested.png.
  fs::copy_file(corpus[7], src + "/sub/nested.ANS");
  // A file that is not a screen file, so a directory walk must pass over it and write no
  // notes.png.
  std::ofstream(src + "/notes.txt") << "not a screen file";
}

// The map's entries include subdirectories as well as files, which is why the size checks below
// count sub as one entry.
std::map<std::string, std::string> Tree(const std::string& dir) {
  return zvtest::ReadTree(dir, "<dir>");
}

TEST(BatchPng, SameBytesWhateverTheThreads) {
  zvtest::TempDir tmp("zv-batch-");
  ASSERT_TRUE(tmp.ok());
  const std::string src = tmp.path() + "/src";
  MakeSourceTree(src);
  pc::pixels::PixelArgs pixels;
  std::map<std::string, std::string> first;
  // The same source tree goes out twice, once with one worker and once with four, each into its
  // own directory.
  for (unsigned jobs : {1u, 4u}) {
    SCOPED_TRACE(jobs);
    const std::string out = tmp.path() + "/out" + std::to_string(jobs);
    std::string errors;
    EXPECT_EQ(RunBatchPng({src}, out, pixels, -1, {.recursive = true, .jobs = jobs}, -1, errors), 0)
        << errors;
    const auto tree = Tree(out);
    EXPECT_EQ(tree.count("sub/nested.png"), 1u);
    EXPECT_EQ(tree.count("notes.png"), 0u);
    // Nine is six top-level pictures, plus the sub entry, plus the two pictures inside it.
    EXPECT_EQ(tree.size(), 6u + 1 + 2);  // the files, the subdirectory and its two
    // The first run's tree is kept, and the second must match it path for path and byte for byte.
    if (first.empty())
      first = tree;
    else
      EXPECT_TRUE(tree == first) << "the pictures differ between -j 1 and -j 4";
  }
  // Each picture is the one --png makes of its file alone.
  const std::string alone = tmp.path() + "/alone.png";
  // Giving pixels.png one file path makes RunPng write a single picture, which is then compared
  // with the batch picture of the same source.
  pixels.png = alone;
  std::string errors;
  ASSERT_EQ(RunPng(src + "/sub/nested.ANS", pixels, -1, errors), 0) << errors;
  EXPECT_EQ(Tree(tmp.path())["alone.png"], first["sub/nested.png"]);

  // The program itself, with the options on its command line.
  const std::string out = tmp.path() + "/cli/";
  zvtest::ShellResult r =
      zvtest::RunShell(zvtest::Quote(ZV_ZEVO) + " -r -j 4 --png=" + zvtest::Quote(out) + " " +
                       zvtest::Quote(src) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  // The text.txt file is not among the eight: only screen files are counted, written or failed.
  EXPECT_NE(r.out.find("8 files: 8 written, 0 failed"), std::string::npos) << r.out;
  // The program's own output must match the in-process run, including the nested path that -r
  // keeps.
  EXPECT_TRUE(Tree(out) == first);
  // Without -r a directory gives only its own screen files.
  r = zvtest::RunShell(zvtest::Quote(ZV_ZEVO) + " --jobs=2 --output-dir=" +
                       zvtest::Quote(tmp.path() + "/flat") + " " + zvtest::Quote(src) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  // Without -r the walk keeps only the six top-level pictures; sub, its files and notes.txt all
  // drop out.
  EXPECT_EQ(Tree(tmp.path() + "/flat").size(), 6u);
}

TEST(BatchPng, AFailingFileStopsNoOther) {
  zvtest::TempDir tmp("zv-batch-");
  ASSERT_TRUE(tmp.ok());
  const auto corpus = zvtest::CorpusFiles();
  const std::string in = tmp.path() + "/in/", out = tmp.path() + "/out/";
  fs::create_directories(in);
  fs::copy_file(corpus[0], in + "a.ans");
  fs::copy_file(corpus[2], in + "z.ans");
  // A fifo would block a reader that opens it, so the run below is wrapped in timeout.
  ASSERT_EQ(mkfifo((in + "fifo.ans").c_str(), 0644), 0);
  { std::ofstream(in + "big.ans") << "x"; }
  // One byte over the limit; the message checked below expects 16777217 bytes.
  fs::resize_file(in + "big.ans", kMaxScreenFileBytes + 1);
  // The three bad files sit between the two good ones, so z.ans is only written if the run goes on
  // after each failure.
  const std::string args = zvtest::Quote(in + "a.ans") + " " + zvtest::Quote(in + "fifo.ans") +
                           " " + zvtest::Quote(in + "big.ans") + " " +
                           zvtest::Quote(in + "missing.ans") + " " + zvtest::Quote(in + "z.ans");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    // Each run starts from an empty output directory, so the two pictures counted come from this
    // run alone.
    fs::remove_all(out);
    const zvtest::ShellResult r =
        zvtest::RunShell("timeout 120 " + zvtest::Quote(ZV_ZEVO) + " -j " + jobs +
                         " --png=" + zvtest::Quote(out) + " " + args + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    const auto tree = Tree(out);
    EXPECT_EQ(tree.size(), 2u) << r.out;
    EXPECT_EQ(tree.count("a.png") + tree.count("z.png"), 2u) << r.out;
    // The fifo, the oversized file and the missing file are all counted as failures, and the two
    // good files are written.
    EXPECT_NE(r.out.find("5 files: 2 written, 3 failed"), std::string::npos) << r.out;
    for (const char* failure : {"fifo.ans: not a regular file", "big.ans: 16777217 bytes",
                                "missing.ans: No such file or directory"})
      EXPECT_NE(r.out.find(failure), std::string::npos) << failure << "\n" << r.out;
  }
}

TEST(BatchPng, NamesAndCollisions) {
  zvtest::TempDir tmp("zv-batch-");
  ASSERT_TRUE(tmp.ok());
  const std::string d = tmp.path();
  const auto corpus = zvtest::CorpusFiles();
  fs::create_directories(d + "/one/deep");
  fs::create_directories(d + "/two");
  fs::copy_file(corpus[0], d + "/one/x.ans");
  // X.ANS sits beside x.ans on a case-sensitive file system and gets its own X.png.
  fs::copy_file(corpus[1], d + "/one/X.ANS");
  fs::copy_file(corpus[2], d + "/one/deep/y.ans");
  fs::copy_file(corpus[3], d + "/two/x.ans");
  // README has no extension, so given by name it gets README.png added, but a directory walk skips
  // it.
  fs::copy_file(corpus[4], d + "/two/README");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool recursive;
    // An empty second field means the item must have no failure; otherwise the field must appear
    // within the failure text.
    std::vector<std::pair<std::string, std::string>> want;  // target, or "!" + failure part
  };
  // Byte order puts 'X' (0x58) before 'd' (0x64) before 'x' (0x78), so the recursive case lists
  // X.png, deep/y.png and then x.png.
  const std::vector<Case> cases = {
      {"a file's extension becomes .png; none, .png is added",
       {d + "/two/x.ans", d + "/two/README"},
       false,
       {{"x.png", ""}, {"README.png", ""}}},
      {"a directory gives its own screen files, in byte order",
       {d + "/one"},
       false,
       {{"X.png", ""}, {"x.png", ""}}},
      {"the same name from two directories: the later fails",
       {d + "/one/x.ans", d + "/two"},
       false,
       {{"x.png", ""}, {"x.png", "is already the picture of"}}},
      {"-r keeps the sub-paths",
       {d + "/one", d + "/two"},
       true,
       {{"X.png", ""}, {"deep/y.png", ""}, {"x.png", ""}, {"x.png", "is already the picture of"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PlanBatch only plans targets and failures; nothing is written here.
    const std::vector<BatchItem> items = PlanBatch(c.args, c.recursive);
    // The ASSERT stops the loop from indexing past either vector when the counts differ.
    ASSERT_EQ(items.size(), c.want.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].target, c.want[i].first);
      if (c.want[i].second.empty())
        EXPECT_EQ(items[i].failure, "");
      else
        EXPECT_NE(items[i].failure.find(c.want[i].second), std::string::npos) << items[i].failure;
    }
  }

  // The program never overwrites the first picture with the second.
  const std::string out = d + "/out/";
  const zvtest::ShellResult r = zvtest::RunShell(
      zvtest::Quote(ZV_ZEVO) + " --png=" + zvtest::Quote(out) + " " +
      zvtest::Quote(d + "/one/x.ans") + " " + zvtest::Quote(d + "/two/x.ans") + " 2>&1");
  EXPECT_EQ(r.status, 1) << r.out;
  // The message names the later source, the picture name and the earlier source that claimed that
  // name first.
  EXPECT_NE(r.out.find("failed: " + d + "/two/x.ans: x.png is already the picture of " + d +
                       "/one/x.ans"),
            std::string::npos)
      << r.out;
  // Nor a file named like its own picture.
  fs::copy_file(corpus[0], d + "/two/self.png");
  const zvtest::ShellResult self =
      zvtest::RunShell(zvtest::Quote(ZV_ZEVO) + " --png=" + zvtest::Quote(d + "/two") + " " +
                       zvtest::Quote(d + "/two/self.png") + " 2>&1");
  EXPECT_EQ(self.status, 1) << self.out;
  EXPECT_NE(self.out.find("the picture would replace the file itself"), std::string::npos)
      << self.out;
  // The source must be left byte for byte as it was copied from the corpus.
  EXPECT_EQ(Tree(d + "/two")["self.png"],
            zvtest::ReadTree(corpus[0].parent_path(), "")[corpus[0].filename().string()]);
  std::string errors;
  pc::pixels::PixelArgs pixels;
  pixels.png = d + "/first.png";
  ASSERT_EQ(RunPng(d + "/one/x.ans", pixels, -1, errors), 0) << errors;
  // The x.png in out must be /one/x.ans's picture, so the second x.ans never overwrote it.
  EXPECT_EQ(Tree(d)["first.png"], Tree(out)["x.png"]);
}

TEST(BatchPng, OptionsOnlyWhereTheyDoSomething) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    uint32_t run;
  };
  zvtest::TempDir tmp("zv-batch-");
  // --png counts as a directory when it ends in a slash or names an existing directory; a
  // directory takes -r and jobs from 1 to 256, while a single picture path takes neither.
  const std::vector<Case> cases = {
      {{"--png=out/", "a.ans", "b.ans"}, true, kRunPngBatch},
      {{"--png=" + tmp.path(), "a.ans"}, true, kRunPngBatch},
      {{"--output-dir=out", "-r", "-j", "3", "dir"}, true, kRunPngBatch},
      {{"--png=out/", "--jobs=256", "--scale=2", "--ice", "a"}, true, kRunPngBatch},
      {{"--png=out.png", "a.ans"}, true, kRunPng},
      {{"--png=out.png", "a.ans", "b.ans"}, false, 0},
      {{"--png=out.png", "-j", "2", "a.ans"}, false, 0},
      {{"--png=out.png", "-r", "a.ans"}, false, 0},
      {{"--print", "-r", "a.ans"}, false, 0},
      {{"--view", "--jobs=2", "a.ans"}, false, 0},
      {{"--png=out/", "-j", "0", "a"}, false, 0},
      {{"--png=out/", "--jobs=257", "a"}, false, 0},
      {{"--png=out/"}, false, 0},
      {{"--png=out/", "--output-dir=o", "a"}, false, 0},
      {{"--png=out/", "--view", "a"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ZevoArgs z;
    std::string error;
    EXPECT_EQ(ParseZevoArgs(c.args, z, error), c.ok) << error;
    if (c.ok) {
      // RunOf is only checked for arguments that parsed.
      EXPECT_EQ(RunOf(z), c.run);
    }
  }
}

}  // namespace
}  // namespace viewer

// The shipped player as a file: what a card needs of the machine it is sent
// to. It may load nothing but the C library (libc, libm and the loader), must
// stay small, carries no symbols, and asks no newer glibc than the README
// and the manual page promise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

#ifndef ZV_BRISVANE
#define ZV_BRISVANE ""
#endif

namespace {

// Each line of `text` that contains `mark`: the word in brackets after it
// ("Shared library: [libc.so.6]") or the version after it ("GLIBC_2.34").
std::vector<std::string> Picked(const std::string& text, const std::string& mark,
                                const std::string& end_chars) {
  std::vector<std::string> out;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    size_t from = at + mark.size();
    out.push_back(text.substr(from, text.find_first_of(end_chars, from) - from));
  }
  return out;
}

// "2.34" as {2, 34}.
std::vector<int> Version(const std::string& s) {
  std::vector<int> v;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, '.');) v.push_back(std::stoi(part));
  return v;
}

struct ShippedPlayer : ::testing::Test {
  void SetUp() override {
#ifndef ZV_SHIPPED_PLAYER
    GTEST_SKIP() << "sanitizer and fuzz builds link the player the usual way";
#endif
    if (zvtest::RunShell("command -v readelf >/dev/null").status != 0)
      GTEST_SKIP() << "readelf is not installed";
  }
};

TEST_F(ShippedPlayer, NeedsOnlyTheCLibrary) {
  const std::string dynamic = zvtest::Shell("readelf -d " + zvtest::Quote(ZV_BRISVANE));
  const std::vector<std::string> needed = Picked(dynamic, "Shared library: [", "]");
  ASSERT_FALSE(needed.empty()) << dynamic;
  const std::set<std::string> allowed = {
      "libc.so.6",           "libm.so.6",    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1",
      "ld-linux-armhf.so.3", "ld-linux.so.2"};
  for (const std::string& lib : needed) EXPECT_TRUE(allowed.count(lib)) << lib;
  EXPECT_EQ(dynamic.find("RPATH"), std::string::npos);
  EXPECT_EQ(dynamic.find("RUNPATH"), std::string::npos);
}

TEST_F(ShippedPlayer, IsSmallAndStripped) {
  struct stat st {};
  ASSERT_EQ(stat(ZV_BRISVANE, &st), 0);
  EXPECT_LE(st.st_size, 640 * 1024);
  const std::string sections = zvtest::Shell("readelf -S -W " + zvtest::Quote(ZV_BRISVANE));
  EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
  EXPECT_EQ(sections.find(".symtab"), std::string::npos);
  EXPECT_EQ(sections.find(".debug_"), std::string::npos);
}

TEST_F(ShippedPlayer, AsksNoNewerGlibcThanTheReadmeSays) {
  const std::string symbols = zvtest::Shell("readelf --dyn-syms -W " + zvtest::Quote(ZV_BRISVANE));
  const std::vector<std::string> versions = Picked(symbols, "@GLIBC_", " \n");
  ASSERT_FALSE(versions.empty()) << symbols;
  // The README and the manual page promise "glibc X.Y or later".
  for (const char* doc : {"/README.md", "/man/brisvane.1"}) {
    SCOPED_TRACE(doc);
    std::ifstream in(std::string(ZV_SOURCE_DIR) + doc);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(glibc (\d+\.\d+) or later)")));
    for (const std::string& v : versions) EXPECT_LE(Version(v), Version(m[1])) << "GLIBC_" << v;
  }
}

}  // namespace

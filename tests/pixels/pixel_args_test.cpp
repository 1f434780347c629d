/*
 * Tests ParsePixelArgs, which takes pixel options out of an argument vector and keeps the other
 * words in order. Parse puts a program name first, builds a null-terminated argv over the test's
 * own strings, and passes it with argc to the parser. The parser shortens argc and leaves the kept
 * words in argv, so a successful parse reads the rest back from argv[1] up to argc. The cases
 * cover values given separately or after '=', words after '--' left alone, defaults, and refused
 * values with their exact messages.
 */
#include "pc/pixels/pixel_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pc::pixels {
namespace {

struct Parsed {
  bool ok;
  PixelArgs args;
  std::vector<std::string> rest;
  std::string error;
};

Parsed Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "zevo");
  std::vector<char*> argv;
  // The pointers point into `words`, which lives until Parse returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  Parsed p;
  p.ok = ParsePixelArgs(argc, argv.data(), p.args, &p.error);
  // On failure rest stays empty.
  if (p.ok) p.rest.assign(argv.begin() + 1, argv.begin() + argc);
  return p;
}

TEST(PixelArgs, OptionsAreTakenOutAndTheRestKeptInOrder) {
  Parsed p =
      Parse({"--window", "--font=my.psf", "a.ans", "--aspect", "--cell-width", "8", "--color=256"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.args.window);
  EXPECT_TRUE(p.args.aspect);
  EXPECT_FALSE(p.args.nine_dots);
  EXPECT_EQ(p.args.font, "my.psf");
  EXPECT_TRUE(p.args.png.empty());
  EXPECT_EQ(p.rest, (std::vector<std::string>{"a.ans", "--color=256"}));

  // Nothing after "--" is taken, so "--window" and "--png=x" stay. "--fontsize" and the "--"
  // itself are kept as well.
  p = Parse({"--png", "out.png", "--fontsize", "--", "--window", "--png=x"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.args.png, "out.png");
  EXPECT_FALSE(p.args.window);
  EXPECT_EQ(p.args.font, "");  // the default font
  EXPECT_TRUE(p.args.nine_dots);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"--fontsize", "--", "--window", "--png=x"}));
  EXPECT_EQ(p.args.scale, 1);

  // --scale is accepted here because --png appears later in the same line.
  p = Parse({"--scale", "4", "a.ans", "--png=o.png"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.args.scale, 4);
  EXPECT_EQ(p.rest, (std::vector<std::string>{"a.ans"}));
}

TEST(PixelArgs, MissingOrBadValuesAreRefused) {
  // An empty value after '=' counts as missing, --cell-width takes only 8 or 9, and --scale takes
  // only 1 to 4 and only with --png.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--png"}, "--png needs a value"},
      {{"--png="}, "--png needs a value"},
      {{"--font"}, "--font needs a value"},
      {{"--cell-width=7"}, "--cell-width is 8 or 9, not '7'"},
      {{"--cell-width", "wide"}, "--cell-width is 8 or 9, not 'wide'"},
      {{"--png=a.png", "--scale=5"}, "--scale is 1 to 4, not '5'"},
      {{"--png=a.png", "--scale", "0"}, "--scale is 1 to 4, not '0'"},
      {{"--png=a.png", "--scale=22"}, "--scale is 1 to 4, not '22'"},
      {{"--scale=2", "a.ans"}, "--scale goes with --png"},
  };
  for (const auto& [words, message] : cases) {
    Parsed p = Parse(words);
    EXPECT_FALSE(p.ok) << message;
    EXPECT_EQ(p.error, message);
  }
}

}  // namespace
}  // namespace pc::pixels

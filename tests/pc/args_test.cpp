// The option table parser that both programs and every option group use.
#include "pc/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small option table whose targets write into this struct's own fields. Each lambda captures
// this, so a Table must stay where it was built and must not be copied or moved. The tests build a
// fresh one for each parse.
struct Table {
  bool flag = false;
  std::string text;
  int number = 0;
  // "--flag" and "-f" are two spellings that set the same field and carry mode bit 1. "--number"
  // carries mode bit 2. "--text" sets no modes. Only the value-taking rows read their string_view
  // argument.
  std::vector<pc::OptionSpec> rows{
      {.name = "--flag", .target = [this](std::string_view) { flag = true; }, .modes = 1},
      {.name = "-f", .target = [this](std::string_view) { flag = true; }, .modes = 1},
      {.name = "--text", .takes_value = true, .target = [this](std::string_view v) { text = v; }},
      {.name = "--number",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             // A check returns an empty string to accept a value, or the message that ParseArgs
             // reports. The target converts a single digit, so "2" becomes 2; that is sound only
             // for values the check has accepted.
             return v == "1" || v == "2" ? std::string() : "--number is 1 or 2";
           },
       .target = [this](std::string_view v) { number = v[0] - '0'; },
       .modes = 2},
  };
};

TEST(ParseArgs, ReadsEveryFormAndRefusesWhatIsWrong) {
  using Words = std::vector<std::string>;
  // Each case gives the words, how unknown options are treated, and whether parsing should
  // succeed. On success it gives the words left over; on failure it gives the start of the
  // expected error.
  struct Case {
    Words args;
    pc::UnknownOptions unknown;
    bool ok;
    Words rest;
    std::string error;
  } cases[] = {
      {{"a", "--flag", "--text=x y", "b"}, pc::UnknownOptions::Refuse, true, {"a", "b"}, ""},
      {{"--text", "--flag", "--number", "2"}, pc::UnknownOptions::Refuse, true, {}, ""},
      {{"-f", "-", "-x", "?"}, pc::UnknownOptions::Refuse, true, {"-", "-x", "?"}, ""},
      // "--" once: what follows is a name even when it looks like an option.
      {{"--", "--flag", "--"}, pc::UnknownOptions::Refuse, true, {"--flag", "--"}, ""},
      {{"a", "--", "--bogus"}, pc::UnknownOptions::Keep, true, {"a", "--", "--bogus"}, ""},
      {{"--bogus", "--flagx", "--text=t"},
       pc::UnknownOptions::Keep,
       true,
       {"--bogus", "--flagx"},
       ""},
      {{"--bogus"}, pc::UnknownOptions::Refuse, false, {}, "--bogus: unknown option, see --help"},
      {{"--flagx"}, pc::UnknownOptions::Refuse, false, {}, "--flagx: unknown option, see --help"},
      {{"--text"}, pc::UnknownOptions::Refuse, false, {}, "--text needs a value"},
      {{"--text="}, pc::UnknownOptions::Keep, false, {}, "--text needs a value"},
      {{"--flag=1"}, pc::UnknownOptions::Refuse, false, {}, "--flag takes no value"},
      {{"--number=3"}, pc::UnknownOptions::Refuse, false, {}, "--number is 1 or 2"},
      {{"--\x1b]0;X\a"}, pc::UnknownOptions::Refuse, false, {}, "--\\e]0;X\\a: unknown option"},
  };
  // Every case has at least one word, so front() always has an element for the trace label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // Each case gets a fresh Table, so fields set by an earlier case cannot leak into the next.
    Table t;
    pc::ParsedArgs p = pc::ParseArgs(c.args, t.rows, c.unknown);
    EXPECT_EQ(p.ok, c.ok) << p.error;
    // The error is compared as a prefix (rfind at 0). The message may therefore carry more text
    // after the expected part, as "see --help" follows "unknown option".
    if (c.ok)
      EXPECT_EQ(p.rest, c.rest);
    else
      EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << p.error;
  }
}

TEST(ParseArgs, StoresValuesAndNamesIdleOptions) {
  Table t;
  // "--text=" has an empty value after the '='. It does not borrow the next word "x", so the whole
  // parse fails.
  pc::ParsedArgs p = pc::ParseArgs(std::vector<std::string>{"--number", "2", "--text=", "x"},
                                   t.rows, pc::UnknownOptions::Refuse);
  EXPECT_FALSE(p.ok);  // an empty value is no value
  Table u;
  // In the two-word form, "--text" takes the following word even when that word is "--".
  p = pc::ParseArgs(std::vector<std::string>{"--number", "2", "--flag", "--text", "--"}, u.rows,
                    pc::UnknownOptions::Refuse);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(u.number, 2);
  EXPECT_EQ(u.text, "--");  // a value may look like anything
  EXPECT_TRUE(u.flag);
  // --number, --flag and --text were all given. Under mode 1, only --number is named, because
  // --flag's modes include 1. Under mode 2, only --flag is named. Under mode 4 both are named.
  // --text, with no mode bits, is named under none of these.
  EXPECT_EQ(pc::IdleOptions(p, 1), (std::vector<std::string_view>{"--number"}));
  EXPECT_EQ(pc::IdleOptions(p, 2), (std::vector<std::string_view>{"--flag"}));
  EXPECT_EQ(pc::IdleOptions(p, 4), (std::vector<std::string_view>{"--number", "--flag"}));
}

TEST(ParseArgv, WritesTheRestBackIntoArgv) {
  // "prog" stays in place as argv[0]. "--text x" is consumed. The unknown "--other" is kept, and
  // "--" and everything after it stay as words. Seven words become five.
  std::vector<std::string> words{"prog", "x", "--text", "x", "--other", "--", "--text=y"};
  std::vector<char*> argv;
  // argv points into the strings held by words, so words must outlive every use of argv.
  for (std::string& w : words) argv.push_back(w.data());
  // The terminating null is kept, as in a real argv. After the rest is compacted, it must sit at
  // argv[argc].
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  Table t;
  std::string error;
  ASSERT_TRUE(pc::ParseArgv(argc, argv.data(), t.rows, &error)) << error;
  // Seven words minus "--text" and its value "x" leaves five.
  ASSERT_EQ(argc, 5);
  EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + argc),
            (std::vector<std::string>{"prog", "x", "--other", "--", "--text=y"}));
  EXPECT_EQ(argv[static_cast<size_t>(argc)], nullptr);
  EXPECT_EQ(t.text, "x");
}

}  // namespace

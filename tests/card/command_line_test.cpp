// brisvane's command line: one table for its own, the terminal's and the
// window's options.
#include "card/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace card;

namespace {

// Each case parses on a fresh BrisvaneArgs. On success it checks the run CardRunOf picks and the
// words left over; on failure it checks only the message. For example {"--color=16", "s"} uses up
// the colour option and leaves {"s"} with kCardPlay.
TEST(BrisvaneArgs, OptionsAndTheirMistakes) {
  using Words = std::vector<std::string>;
  struct Case {
    Words args;
    bool ok;
    // Compared only when ok is true, so the 0 in failing cases is never checked.
    uint32_t run;
    // The words after the options, kept in order; a leading "--" is dropped and the words after it
    // are kept as they stand.
    Words rest;
    std::string error;  // the whole message
  } cases[] = {
      {{}, true, kCardPlay, {}, ""},
      {{"slow", "x"}, true, kCardPlay, {"slow", "x"}, ""},
      {{"--color=16", "s"}, true, kCardPlay, {"s"}, ""},
      {{"--window", "--aspect", "--cell-width", "8", "S"}, true, kCardPlayWindow, {"S"}, ""},
      {{"--make-card", "-odd.ans", "card"}, true, kCardMake, {"-odd.ans", "card"}, ""},
      {{"--pixels=auto", "--aspect", "--font=f", "s"}, true, kCardPlayPixels, {"s"}, ""},
      {{"--pixels=off", "--color=16"}, true, kCardPlay, {}, ""},
      {{"--pixels=sixel", "--scale=3", "s"}, true, kCardPlayPixels, {"s"}, ""},
      {{"--scale=2"}, false, 0, {}, "--scale does nothing with the card on the terminal"},
      {{"--window", "--scale=2"}, false, 0, {}, "--scale does nothing with the card in a window"},
      {{"--pixels=sixel", "--window"},
       false,
       0,
       {},
       "--pixels does nothing with the card in a window"},
      {{"--", "--help"}, true, kCardPlay, {"--help"}, ""},
      {{"--bogus"}, false, 0, {}, "--bogus: unknown option, see --help"},
      {{"s", "--colour=256"}, false, 0, {}, "--colour=256: unknown option, see --help"},
      {{"--png=x.png"}, false, 0, {}, "--png=x.png: unknown option, see --help"},
      {{"--color=88"}, false, 0, {}, "unknown colour mode '88' (truecolor, 256 or 16)"},
      {{"--font=\x1b[31m", "--cell-width=\x9b"},
       false,
       0,
       {},
       "--cell-width is 8 or 9, not '\\x9B'"},
      {{"--aspect"}, false, 0, {}, "--aspect does nothing with the card on the terminal"},
      {{"--window", "--color=256"}, false, 0, {}, "--color does nothing with the card in a window"},
      {{"--make-card", "--window", "a", "b"},
       false,
       0,
       {},
       "--window does nothing with --make-card"},
  };
  for (const Case& c : cases) {
    // The trace names the case by its first word, or "(none)" for the empty case.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    BrisvaneArgs b;
    std::string error;
    // The streamed error shows the parser's message when the outcome differs from the one
    // expected.
    EXPECT_EQ(ParseBrisvaneArgs(c.args, b, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(CardRunOf(b), c.run);
      EXPECT_EQ(b.rest, c.rest);
    } else {
      // The whole message is compared, so any change in wording fails here.
      EXPECT_EQ(error, c.error);
    }
  }
  // A colour given as a separate word and the short -h still parse: help is set and the colour is
  // recorded rather than refused.
  BrisvaneArgs b;
  std::string error;
  ASSERT_TRUE(ParseBrisvaneArgs({"--color", "256", "-h"}, b, error)) << error;
  EXPECT_TRUE(b.help);
  EXPECT_EQ(b.host.color, pc::terminal::ColorDepth::Palette256);
}

}  // namespace

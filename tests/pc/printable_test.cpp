// Quoting a user's text in a message: nothing of it may act on the terminal.
#include <gtest/gtest.h>

#include <string>

#include "pc/runtime.h"

namespace {

TEST(Printable, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain name.ans", "plain name.ans"},
      {"\x1b]0;X\x07", "\\e]0;X\\a"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("\0\x01\x7f", 3), "\\x00\\x01\\x7F"},
      {"caf\xc3\xa9 \xe2\x96\x88", "caf\xc3\xa9 \xe2\x96\x88"},  // UTF-8 stays
      {"\302\2332J", "\\xC2\\x9B2J"},                            // C1 CSI as UTF-8 (octal: C2 9B)
      {"\2332J", "\\x9B2J"},                                     // C1 CSI as a byte
      {"\xc3", "\\xC3"},                                         // cut short
      {"\xc0\xaf", "\\xC0\\xAF"},                                // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                       // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},              // past U+10FFFF
      // Text that reads otherwise than it is: separators and bidirectional controls.
      {"evil\xe2\x80\xaesna.exe", "evil\\u202Esna.exe"},  // right-to-left override
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u2028b\\u2029"},
      {"\xe2\x80\xaa\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9", "\\u202A\\u202C\\u2066\\u2069"},
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // their neighbours stay
  };
  for (const Case& c : cases) EXPECT_EQ(pc::Printable(c.in), c.out) << c.in;
}

}  // namespace

// The input decoder as a table: bytes in (with the times they arrive), PC keys
// and mouse reports out.
#include "pc/hostkit/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc::hostkit {
namespace {

using E = InputEvent;

// The event the decoder gives for a lone Escape key: character 27 with the Esc scan code. Table
// rows expect it only after the timeout has passed or when another Esc or a non-sequence byte
// follows.
E Esc() {
  return E::Key(27, scan::kEsc);
}

// One piece of input: bytes that arrive at a time.
struct Piece {
  // Milliseconds handed to Feed with these bytes. Only gaps between pieces matter: an Esc at 100
  // followed by 'a' at 130 is 30 ms apart, past the point where the rows show a lone Esc is
  // released (pending at 24 ms, given at 25).
  uint64_t at_ms;
  std::string bytes;
};

// One table row: its name is printed when it fails, its pieces are fed in order, and its events
// must come out in exactly this order.
struct Case {
  const char* name;
  std::vector<Piece> in;
  std::vector<E> out;
  // Zero means no tick, so a row can't tick at time 0. That is why the rows that wait out the Esc
  // timeout feed their input at 100 rather than 0.
  uint64_t tick_at = 0;  // then Tick at this time (0: none)
};

// Renders events as text such as "K(61,1E) M(10,5,1) " so a failing row shows readable output.
// Comparing this text rather than the events means fields a kind doesn't print are ignored; for
// example, x and y of a Key never affect Table or ByteAtATime.
std::string Describe(const std::vector<E>& events) {
  std::string s;
  for (const E& e : events) {
    // The widest form, three ints in M(...), fits well within 64 bytes.
    char buf[64];
    // Key, CtrlC and Wheel are matched by kind; any other kind is printed as a mouse report.
    if (e.kind == E::Kind::Key)
      std::snprintf(buf, sizeof buf, "K(%02X,%02X) ", e.ch, e.scan);
    else if (e.kind == E::Kind::CtrlC)
      std::snprintf(buf, sizeof buf, "CtrlC ");
    else if (e.kind == E::Kind::Wheel)
      std::snprintf(buf, sizeof buf, "W(%d) ", e.wheel);
    else
      std::snprintf(buf, sizeof buf, "M(%d,%d,%d) ", e.x, e.y, e.buttons);
    s += buf;
  }
  return s;
}

// Feeds each piece with its own time, then ticks if the row asks, then takes what is queued.
// Anything still pending stays inside, which is why "esc alone, no time yet" expects no events.
std::vector<E> RunCase(const Case& c) {
  InputDecoder d;
  for (const Piece& p : c.in) d.Feed(p.bytes, p.at_ms);
  if (c.tick_at) d.Tick(c.tick_at);
  return d.TakeEvents();
}

// Button bit flags under short names, so expectations read as E::Mouse(2, 2, L | R) when two
// buttons are held.
const uint8_t L = mousebtn::kLeft, R = mousebtn::kRight, Mid = mousebtn::kMiddle;

// clang-format off
const std::vector<Case>& Cases() {
  // Built once on first call and shared by Table and ByteAtATime. Each row runs on a fresh
  // decoder, so rows don't depend on their order in the list.
  static const std::vector<Case> cases = {
      // Printable characters with their US scan codes.
      {"letters", {{0, "aZ"}}, {E::Key('a', 0x1E), E::Key('Z', 0x2C)}},
      {"digits and punctuation", {{0, "1!-=/?"}},
       {E::Key('1', 0x02), E::Key('!', 0x02), E::Key('-', 0x0C), E::Key('=', 0x0D),
        E::Key('/', 0x35), E::Key('?', 0x35)}},
      {"space", {{0, " "}}, {E::Key(' ', 0x39)}},
      // UTF-8 into code page 437.
      {"utf8 e acute", {{0, "\xC3\xA9"}}, {E::Key(0x82, 0)}},
      {"utf8 pound and box", {{0, "\xC2\xA3\xE2\x95\x94"}}, {E::Key(0x9C, 0), E::Key(0xC9, 0)}},
      {"utf8 split across reads", {{0, "\xC3"}, {1, "\xA9"}}, {E::Key(0x82, 0)}},
      {"utf8 without cp437 form", {{0, "\xE4\xB8\xAD" "a"}}, {E::Key('a', 0x1E)}},
      {"utf8 cut short", {{0, "\xC3" "a"}}, {E::Key('a', 0x1E)}},
      {"stray continuation", {{0, "\x80\xBF" "b"}}, {E::Key('b', 0x30)}},
      {"four-byte emoji dropped", {{0, "\xF0\x9F\x98\x80" "c"}}, {E::Key('c', 0x2E)}},
      // Control keys.
      {"enter", {{0, "\r"}}, {E::Key(13, 0x1C)}},
      {"backspace 7f", {{0, "\x7f"}}, {E::Key(8, 0x0E)}},
      {"backspace 08", {{0, "\x08"}}, {E::Key(8, 0x0E)}},
      {"tab", {{0, "\t"}}, {E::Key(9, 0x0F)}},
      {"shift-tab", {{0, "\x1b[Z"}}, {E::Ext(0x0F)}},
      {"ctrl-a", {{0, "\x01"}}, {E::Key(1, 0x1E)}},
      {"ctrl-z", {{0, "\x1a"}}, {E::Key(26, 0x2C)}},
      {"ctrl-s ctrl-q", {{0, "\x13\x11"}}, {E::Key(0x13, 0x1F), E::Key(0x11, 0x10)}},
      {"ctrl-j", {{0, "\n"}}, {E::Key(10, 0x24)}},
      {"ctrl-c", {{0, "\x03"}}, {E::CtrlC()}},
      {"ctrl-backslash", {{0, "\x1c"}}, {E::Key(0x1C, 0x2B)}},
      // Esc: told from a sequence by time alone.
      {"esc alone, no time yet", {{100, "\x1b"}}, {}},
      {"esc after 24 ms still pending", {{100, "\x1b"}}, {}, 124},
      {"esc after 25 ms", {{100, "\x1b"}}, {Esc()}, 125},
      {"esc then key after timeout", {{100, "\x1b"}, {130, "a"}}, {Esc(), E::Key('a', 0x1E)}},
      {"esc twice", {{100, "\x1b\x1b"}}, {Esc(), Esc()}, 125},
      {"esc then sequence", {{100, "\x1b\x1b[A"}}, {Esc(), E::Ext(scan::kUp)}},
      {"alt-x", {{100, "\x1bx"}}, {E::Ext(0x2D)}},
      {"alt-1", {{100, "\x1b" "1"}}, {E::Ext(0x78)}},
      {"esc then punctuation", {{100, "\x1b,"}}, {Esc(), E::Key(',', 0x33)}},
      {"esc then enter", {{100, "\x1b\r"}}, {Esc(), E::Key(13, 0x1C)}},
      {"unfinished csi dropped", {{100, "\x1b[1;"}}, {}, 125},
      {"unfinished csi then key", {{100, "\x1b[1;"}, {200, "a"}}, {E::Key('a', 0x1E)}},
      {"sequence split within timeout", {{100, "\x1b"}, {110, "[B"}}, {E::Ext(scan::kDown)}},
      // Cursor keys in their forms.
      {"arrows csi", {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}},
       {E::Ext(0x48), E::Ext(0x50), E::Ext(0x4D), E::Ext(0x4B)}},
      {"arrows ss3", {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}},
       {E::Ext(0x48), E::Ext(0x50), E::Ext(0x4D), E::Ext(0x4B)}},
      {"arrows with modifiers", {{0, "\x1b[1;5A\x1b[1;2D"}}, {E::Ext(0x48), E::Ext(0x4B)}},
      {"rxvt shifted arrows", {{0, "\x1b[a\x1bOd"}}, {E::Ext(0x48), E::Ext(0x4B)}},
      {"home end csi", {{0, "\x1b[H\x1b[F"}}, {E::Ext(0x47), E::Ext(0x4F)}},
      {"home end ss3", {{0, "\x1bOH\x1bOF"}}, {E::Ext(0x47), E::Ext(0x4F)}},
      {"home end vt220", {{0, "\x1b[1~\x1b[4~"}}, {E::Ext(0x47), E::Ext(0x4F)}},
      {"home end rxvt", {{0, "\x1b[7~\x1b[8~\x1b[7$\x1b[8^"}},
       {E::Ext(0x47), E::Ext(0x4F), E::Ext(0x47), E::Ext(0x4F)}},
      {"home with modifier", {{0, "\x1b[1;5H"}}, {E::Ext(0x47)}},
      {"ins del pgup pgdn", {{0, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
       {E::Ext(0x52), E::Ext(0x53), E::Ext(0x49), E::Ext(0x51)}},
      {"del with modifier", {{0, "\x1b[3;5~"}}, {E::Ext(0x53)}},
      // Function keys.
      {"f1-f4 ss3", {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS"}},
       {E::Ext(0x3B), E::Ext(0x3C), E::Ext(0x3D), E::Ext(0x3E)}},
      {"f1-f4 csi modified", {{0, "\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;6S"}},
       {E::Ext(0x3B), E::Ext(0x3C), E::Ext(0x3D), E::Ext(0x3E)}},
      {"f1-f5 rxvt", {{0, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
       {E::Ext(0x3B), E::Ext(0x3C), E::Ext(0x3D), E::Ext(0x3E), E::Ext(0x3F)}},
      {"f1-f5 linux console", {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}},
       {E::Ext(0x3B), E::Ext(0x3C), E::Ext(0x3D), E::Ext(0x3E), E::Ext(0x3F)}},
      {"f6-f12", {{0, "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
       {E::Ext(0x40), E::Ext(0x41), E::Ext(0x42), E::Ext(0x43), E::Ext(0x44), E::Ext(0x85),
        E::Ext(0x86)}},
      {"f5 with modifier", {{0, "\x1b[15;2~"}}, {E::Ext(0x3F)}},
      {"ss3 with modifier", {{0, "\x1bO5P"}}, {E::Ext(0x3B)}},
      {"keypad enter", {{0, "\x1bOM"}}, {E::Key(13, 0x1C)}},
      {"keypad digits", {{0, "\x1bOp\x1bOy"}}, {E::Key('0', 0x52), E::Key('9', 0x49)}},
      // Other encodings of plain keys.
      {"modifyOtherKeys", {{0, "\x1b[27;5;105~"}}, {E::Key('i', 0x17)}},
      {"fixterms", {{0, "\x1b[97;5u\x1b[13u\x1b[27u"}},
       {E::Key('a', 0x1E), E::Key(13, 0x1C), Esc()}},
      // Sequences that are not keys.
      {"bracketed paste marks", {{0, "\x1b[200~x\x1b[201~"}}, {E::Key('x', 0x2D)}},
      {"focus reports", {{0, "\x1b[I\x1b[O"}}, {}},
      {"private replies", {{0, "\x1b[?1;2c\x1b[>0;95;0c"}}, {}},
      {"unknown csi", {{0, "\x1b[99~\x1b[5z"}}, {}},
      {"over-long sequence dropped", {{0, "\x1b[" + std::string(100, '1') + "~k"}},
       {E::Key('k', 0x25)}},
      {"csi cut by esc", {{0, "\x1b[1\x1b[B"}}, {E::Ext(0x50)}},
      {"csi cut by control", {{0, "\x1b[1\r"}}, {E::Key(13, 0x1C)}},
      // Mouse: SGR (1006) reports.
      {"sgr left press release", {{0, "\x1b[<0;10;5M\x1b[<0;10;5m"}},
       {E::Mouse(10, 5, L), E::Mouse(10, 5, 0)}},
      {"sgr right", {{0, "\x1b[<2;1;1M\x1b[<2;1;1m"}}, {E::Mouse(1, 1, R), E::Mouse(1, 1, 0)}},
      {"sgr middle", {{0, "\x1b[<1;3;4M\x1b[<1;3;4m"}}, {E::Mouse(3, 4, Mid), E::Mouse(3, 4, 0)}},
      {"sgr drag", {{0, "\x1b[<0;5;5M\x1b[<32;6;5M\x1b[<32;7;6M\x1b[<0;7;6m"}},
       {E::Mouse(5, 5, L), E::Mouse(6, 5, L), E::Mouse(7, 6, L), E::Mouse(7, 6, 0)}},
      {"sgr two buttons", {{0, "\x1b[<0;2;2M\x1b[<2;2;2M\x1b[<0;2;2m\x1b[<2;2;2m"}},
       {E::Mouse(2, 2, L), E::Mouse(2, 2, L | R), E::Mouse(2, 2, R), E::Mouse(2, 2, 0)}},
      {"sgr with modifiers", {{0, "\x1b[<16;9;9M\x1b[<4;9;9m"}}, {E::Mouse(9, 9, L), E::Mouse(9, 9, 0)}},
      {"sgr wheel", {{0, "\x1b[<64;9;9M\x1b[<65;9;9M\x1b[<81;9;9M"}},
       {E::Wheel(-1), E::Wheel(1), E::Wheel(1)}},
      {"sgr extra buttons ignored", {{0, "\x1b[<66;9;9M\x1b[<128;9;9M\x1b[<64;9;9m"}}, {}},
      {"x10 wheel", {{0, "\x1b[M" "a!!"}}, {E::Wheel(1)}},
      {"sgr large coordinates", {{0, "\x1b[<0;300;120M"}}, {E::Mouse(300, 120, L)}},
      {"sgr split across reads", {{0, "\x1b[<0;1"}, {2, "2;7M"}}, {E::Mouse(12, 7, L)}},
      // Mouse: the legacy forms.
      {"x10 press release", {{0, "\x1b[M" " !\""}, {0, "\x1b[M#!\""}},
       {E::Mouse(1, 2, L), E::Mouse(1, 2, 0)}},
      {"urxvt 1015", {{0, "\x1b[32;10;5M\x1b[35;10;5M"}}, {E::Mouse(10, 5, L), E::Mouse(10, 5, 0)}},
  };
  return cases;
}
// clang-format on

TEST(InputDecoder, Table) {
  // RunCase makes a new decoder for every row, so no pending state carries from one row into the
  // next.
  for (const Case& c : Cases()) {
    std::vector<E> got = RunCase(c);
    EXPECT_EQ(Describe(got), Describe(c.out)) << c.name;
  }
}

// Every case gives the same events when its bytes come one at a time.
TEST(InputDecoder, ByteAtATime) {
  for (const Case& c : Cases()) {
    InputDecoder d;
    // Every byte of a piece gets that piece's time, so no time passes inside it. "\x1b[A" fed as
    // three calls must still give one Up key, not Esc, '[' and 'A'; this catches a decoder that
    // depends on read boundaries.
    for (const Piece& p : c.in)
      for (char b : p.bytes) d.Feed(static_cast<uint8_t>(b), p.at_ms);
    if (c.tick_at) d.Tick(c.tick_at);
    EXPECT_EQ(Describe(d.TakeEvents()), Describe(c.out)) << c.name;
  }
}

// A decoder with nothing pending has no deadline. Together, the ticks at 1024 and 1025 pin
// kEscTimeoutMs at 25: one millisecond short keeps the Esc, and reaching the deadline releases it
// and clears the deadline.
TEST(InputDecoder, DeadlineOfPendingEsc) {
  InputDecoder d;
  EXPECT_EQ(d.Deadline(), std::nullopt);
  d.Feed(0x1B, 1000);
  EXPECT_EQ(d.Deadline(), 1000 + InputDecoder::kEscTimeoutMs);
  d.Tick(1024);
  EXPECT_FALSE(d.HasEvents());
  d.Tick(1025);
  EXPECT_EQ(Describe(d.TakeEvents()), Describe({Esc()}));
  EXPECT_EQ(d.Deadline(), std::nullopt);
}

// These spot-check the US layout. Shifted and unshifted symbols on one key share its code, so '\\'
// and '|' both give 2Bh. The loop then requires every printable ASCII byte from 21h to 7Eh to have
// a non-zero code.
TEST(InputDecoder, ScanCodesOfAscii) {
  EXPECT_EQ(AsciiScanCode('q'), 0x10);
  EXPECT_EQ(AsciiScanCode('M'), 0x32);
  EXPECT_EQ(AsciiScanCode('`'), 0x29);
  EXPECT_EQ(AsciiScanCode('\\'), 0x2B);
  EXPECT_EQ(AsciiScanCode('|'), 0x2B);
  EXPECT_EQ(AsciiScanCode('"'), 0x28);
  EXPECT_EQ(AsciiScanCode(' '), 0x39);
  for (int c = 0x21; c < 0x7F; ++c) EXPECT_NE(AsciiScanCode(static_cast<uint8_t>(c)), 0) << c;
}

// Whatever comes in, the decoder never gets stuck: once the Esc timeout has
// passed nothing is pending, and a plain key is exactly that key. Bytes given
// whole decode as they do one at a time.
TEST(InputDecoder, RecoversFromGarbage) {
  // A fixed seed makes all 2000 rounds repeat exactly. Each byte is taken from seed >> 16 because
  // the low bits of a power-of-two linear congruential generator cycle with short periods.
  uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    // Both decoders get the same 40 bytes at time 0, one byte per Feed and one as a whole string.
    // No time passes, so only the byte boundaries differ.
    InputDecoder one, whole;
    std::string garbage;
    for (int i = 0; i < 40; ++i) {
      seed = seed * 1103515245u + 12345u;
      garbage += static_cast<char>(seed >> 16);
    }
    for (char c : garbage) one.Feed(static_cast<uint8_t>(c), 0);
    whole.Feed(garbage, 0);
    // This compares before any tick, so only events that both decoders could give without a
    // timeout are checked against each other.
    EXPECT_EQ(one.TakeEvents(), whole.TakeEvents());
    // 1000 ms is far past the Esc timeout measured from time 0, so whatever was left half-read
    // must be flushed or dropped here, leaving no deadline.
    one.Tick(1000);
    EXPECT_FALSE(one.Deadline().has_value());
    for (const E& e : one.TakeEvents()) {
      // Mouse coordinates are 1-based; the table's smallest report is (1,1). No run of garbage may
      // produce 0 for x or y.
      if (e.kind == E::Kind::Mouse) {
        EXPECT_GE(e.x, 1);
        EXPECT_GE(e.y, 1);
      }
    }
    // After the flush, a plain 'z' must come out alone with its own scan code. This proves no
    // half-read sequence is still there to swallow it.
    one.Feed('z', 1000);
    EXPECT_EQ(one.TakeEvents(), std::vector<E>{E::Key('z', AsciiScanCode('z'))});
  }
}

}  // namespace
}  // namespace pc::hostkit

// The SAUCE reader over good and broken records: what it finds, what it
// reports, and where the picture's bytes end.
#include "formats/sauce.h"

#include <gtest/gtest.h>

#include "tests/viewer/sauce_fixture.h"

namespace {

using formats::ReadSauce;
using formats::SauceStatus;
using viewertest::Bytes;
using viewertest::RecordFields;
using viewertest::WithSauce;

const std::string kPicture = "\x1b[1;31mHello\r\n";

// Starts from the fixture's default record fields and lets a capture-free lambda, which converts
// to this function pointer, change some of them. A null pointer leaves the defaults.
RecordFields Fields(void (*change)(RecordFields&)) {
  RecordFields s;
  if (change) change(s);
  return s;
}

// One ReadSauce case. problem is searched for inside the first reported problem, and comments is
// the number of comment lines that should be read back.
struct Case {
  const char* name;
  std::string file;
  SauceStatus status;
  size_t content_end;   // where the picture ends
  size_t draw_length;   // what is drawn (up to the first ^Z)
  std::string problem;  // a piece of the first problem, or "" for none
  size_t comments = 0;
};

TEST(Sauce, GoodAndBrokenRecords) {
  const std::string good = WithSauce(kPicture);
  const std::string with_comments = WithSauce(kPicture, Fields([](RecordFields& s) {
                                                s.comments = {"first line", "second"};
                                              }));
  // This is a bare record with no ^Z before it, describing a picture the size of kPicture.
  const std::string record = viewertest::Record({}, kPicture.size());
  // Worked figures. With a ^Z but no record, the ^Z and its 13 trailing bytes stay content
  // (kPicture.size() + 14), while drawing stops at the ^Z. A record cut to 100 bytes leaves the
  // picture, the ^Z and those 100 bytes as content, so 200 + 1 + 100 = 301 for the long picture.
  // The short file has no ^Z, so all 42 bytes are drawn. An unknown version makes the last 128
  // bytes content that is drawn.
  const Case cases[] = {
      {"plain file", kPicture, SauceStatus::None, kPicture.size(), kPicture.size(), ""},
      {"record", good, SauceStatus::Found, kPicture.size(), kPicture.size(), ""},
      {"record without ^Z", kPicture + record, SauceStatus::Found, kPicture.size(), kPicture.size(),
       ""},
      {"record alone", viewertest::Record({}, 0), SauceStatus::Found, 0, 0, ""},
      {"comments", with_comments, SauceStatus::Found, kPicture.size(), kPicture.size(), "", 2},
      {"^Z without a record", kPicture + "\x1a" + "trailing junk", SauceStatus::None,
       kPicture.size() + 14, kPicture.size(), ""},
      {"comment count beyond the file",
       WithSauce("x", Fields([](RecordFields& s) { s.stated_comments = 200; })), SauceStatus::Found,
       1, 1, "before the beginning of the file"},
      {"comment block missing",
       WithSauce(std::string(300, 'x'), Fields([](RecordFields& s) { s.stated_comments = 2; })),
       SauceStatus::Found, 300, 300, "no comment block"},
      {"comment id missing", WithSauce(std::string(300, 'x'), Fields([](RecordFields& s) {
                                         // Without its ID, the single 64-byte comment line counts
                                         // as content: 300 picture bytes, plus the ^Z, plus 64,
                                         // gives 365. Drawing still stops at the ^Z after 300.
                                         s.comments = {"a"};
                                         s.comment_id = false;
                                       })),
       SauceStatus::Found, 365, 300, "no comment block"},
      {"file size pointing outside the file",
       WithSauce(kPicture, Fields([](RecordFields& s) { s.file_size = 0xFFFFFFF0; })),
       SauceStatus::Found, kPicture.size(), kPicture.size(), "4294967280"},
      // The figure is the record's, not the file's.
      {"record cut short", kPicture + '\x1a' + record.substr(0, 100), SauceStatus::Broken,
       kPicture.size() + 101, kPicture.size(),
       "SAUCE record cut short: the file ends 100 bytes in, not 128"},
      {"record cut short after a long picture",
       std::string(200, 'x') + '\x1a' + record.substr(0, 100), SauceStatus::Broken, 301, 200,
       "SAUCE record cut short: the file ends 100 bytes in, not 128"},
      {"short file with a record start", "ab" + record.substr(0, 40), SauceStatus::Broken, 42, 42,
       "SAUCE record cut short: the file ends 40 bytes in, not 128"},
      {"unknown version", kPicture + "SAUCE01" + record.substr(7), SauceStatus::Broken,
       kPicture.size() + 128, kPicture.size() + 128, "unknown version"},
      {"empty file", "", SauceStatus::None, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.file);
    const formats::SauceInfo info = ReadSauce(bytes);
    EXPECT_EQ(info.status, c.status);
    EXPECT_EQ(info.content_end, c.content_end);
    EXPECT_EQ(formats::DrawLength(bytes, info), c.draw_length);
    if (c.problem.empty()) {
      // The streamed message is built only when the check fails, which means problems is not
      // empty. So front() is never called on an empty list.
      EXPECT_TRUE(info.problems.empty()) << info.problems.front();
    } else {
      ASSERT_FALSE(info.problems.empty());
      EXPECT_NE(info.problems.front().find(c.problem), std::string::npos) << info.problems.front();
    }
    // Only the comments case reads lines back; the broken or missing comment blocks yield none.
    EXPECT_EQ(info.record.comments.size(), c.comments);
  }
}

TEST(Sauce, FieldsAreReadAndTrimmed) {
  // Only these fields are set here. The group, date, data type and tinfo width come from the
  // fixture's defaults.
  const std::string file = WithSauce(kPicture, Fields([](RecordFields& s) {
                                       s.title = "Tall Picture";
                                       // The author is padded with 17 NULs to 20 bytes, and the
                                       // reader trims them away.
                                       s.author = std::string("Zed") + std::string(17, '\0');
                                       // Flag bit 0 is read back through ice().
                                       s.flags = 1;
                                       s.height = 100;
                                       s.comments = {"made for a test"};
                                     }));
  const formats::SauceInfo info = ReadSauce(Bytes(file));
  ASSERT_EQ(info.status, SauceStatus::Found);
  const formats::SauceRecord& r = info.record;
  EXPECT_EQ(r.title, "Tall Picture");
  EXPECT_EQ(r.author, "Zed");
  EXPECT_EQ(r.group, "A Group");
  EXPECT_EQ(r.date, "19960412");
  EXPECT_EQ(r.file_size, kPicture.size());
  EXPECT_EQ(r.data_type, 1);
  EXPECT_EQ(r.tinfo[0], 80);
  EXPECT_EQ(r.tinfo[1], 100);
  EXPECT_TRUE(r.ice());
  EXPECT_EQ(r.tinfo_s, "IBM VGA");
  ASSERT_EQ(r.comments.size(), 1u);
  EXPECT_EQ(r.comments[0], "made for a test");

  // Each description line has its label padded to eleven characters. The date is shown with
  // dashes, and the size is shown as the tinfo width x height.
  const std::string text = formats::DescribeSauce(info);
  for (const char* part :
       {"Title:     Tall Picture\n", "Date:      1996-04-12\n", "Size:      80 x 100\n",
        "Flags:     1\nColours:   iCE colours", "Letters:   no spacing given\n",
        "Aspect:    no aspect given\n", "Comment:   made for a test\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  // A file without a record is described by this one line alone.
  EXPECT_EQ(formats::DescribeSauce(ReadSauce(Bytes(kPicture))), "no SAUCE record\n");
}

// Control bytes inside a field are shown escaped: a title cannot start a
// line of its own (a forged "Problem:") nor send the terminal a sequence.
TEST(Sauce, ControlBytesInFieldsAreEscaped) {
  const std::string file = WithSauce(kPicture, Fields([](RecordFields& s) {
                                       // A raw newline here would start a forged Problem: line, so
                                       // it must appear as backslash-n.
                                       s.title = "Nice\nProblem:   forged";
                                       // Esc, BEL and 01h must show as backslash-e, backslash-a
                                       // and backslash-x01, so no sequence reaches the terminal.
                                       s.author = "\x1b]0;x\a\x01";
                                       // Bytes from 80h up are glyphs and pass through unchanged.
                                       s.group = "\xb0\xb1\xdb ok";  // glyphs stay
                                       // The explicit length of 5 keeps the NUL, which shows as
                                       // backslash-x00 beside the escaped CR.
                                       s.comments = {std::string("a\rb\0c", 5)};
                                     }));
  const std::string text = formats::DescribeSauce(ReadSauce(Bytes(file)));
  for (const char* part : {"Title:     Nice\\nProblem:   forged\n", "Author:    \\e]0;x\\a\\x01\n",
                           "Group:     \xb0\xb1\xdb ok\n", "Comment:   a\\rb\\x00c\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  // No line of the description may begin with the forged label.
  EXPECT_EQ(text.find("\nProblem:"), std::string::npos) << text;
  // Every output byte must be a newline or at least 20h when read as uint8_t, so glyphs from 80h
  // up pass. int{c} prints the value of any byte that fails.
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<uint8_t>(c) >= 0x20) << int{c};
}

// A file read only at its end finds the same record and the same picture end
// as the whole file.
TEST(Sauce, TailOfALargeFileGivesTheSameAnswer) {
  const std::string picture(100000, 'x');
  const std::string file = WithSauce(picture, Fields([](RecordFields& s) { s.comments = {"c"}; }));
  const std::vector<uint8_t> bytes = Bytes(file);
  // Only the last kSauceTailMax bytes are passed. The full file size goes in as the second
  // argument, so the reader can place the record and the picture end relative to the start of the
  // whole file.
  const auto tail = std::span<const uint8_t>(bytes).last(formats::kSauceTailMax);
  const formats::SauceInfo whole = ReadSauce(bytes);
  const formats::SauceInfo part = ReadSauce(tail, bytes.size());
  EXPECT_EQ(part.status, SauceStatus::Found);
  EXPECT_EQ(part.content_end, whole.content_end);
  EXPECT_EQ(part.content_end, picture.size());
  EXPECT_EQ(part.record.comments, whole.record.comments);
}

}  // namespace

namespace {

// The flags in words, a line each, for the data types they mean something to:
// bit 0 iCE colours, bits 1-2 the letter spacing, bits 3-4 the aspect.
TEST(Sauce, FlagsInWords) {
  using formats::AspectHint;
  using formats::LetterSpacing;
  struct FlagCase {
    uint8_t data_type, flags;
    LetterSpacing spacing;
    AspectHint aspect;
    const char* lines;  // what DescribeSauce shows from "Flags:" to the font
  };
  // 0x0D is binary 01101: bit 0 is set for iCE, bits 1-2 hold 2 for nine-pixel spacing, and bits
  // 3-4 hold 1 for stretch. 0x12 is 10010: no iCE, spacing 1 (eight pixels) and aspect 2 (square).
  // 0x1E sets both two-bit fields to 3, the reserved value. Data type 6 gets only the flags
  // number.
  const FlagCase cases[] = {
      {1, 0x0d, LetterSpacing::Nine, AspectHint::Stretch,
       "Flags:     13\nColours:   iCE colours (bright backgrounds, no blinking)\n"
       "Letters:   9 pixels apart (the ninth column)\nAspect:    stretched to a 4:3 screen\n"},
      {5, 0x12, LetterSpacing::Eight, AspectHint::Square,
       "Flags:     18\nColours:   blinking\nLetters:   8 pixels apart\n"
       "Aspect:    square pixels\n"},
      {1, 0x1e, LetterSpacing::Reserved, AspectHint::Reserved,
       "Flags:     30\nColours:   blinking\nLetters:   reserved spacing value\n"
       "Aspect:    reserved aspect value\n"},
      {6, 0x12, LetterSpacing::Unset, AspectHint::Unset,
       "Flags:     18 (no meaning for this data type)\n"},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.lines);
    RecordFields fields;
    // The comma operator sets both fields in one statement, and every other field keeps its
    // default.
    fields.data_type = c.data_type, fields.flags = c.flags;
    const formats::SauceInfo info = ReadSauce(Bytes(WithSauce(kPicture, fields)));
    ASSERT_EQ(info.status, SauceStatus::Found);
    EXPECT_EQ(info.record.letter_spacing(), c.spacing);
    EXPECT_EQ(info.record.aspect(), c.aspect);
    const std::string text = formats::DescribeSauce(info);
    // The compared text runs from Flags: up to the Font: line. If Font: were absent, to would be
    // npos and substr would take the rest of the text.
    const size_t from = text.find("Flags:"), to = text.find("Font:");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(text.substr(from, to - from), c.lines);
  }
}

}  // namespace

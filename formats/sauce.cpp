/*
 * Finds the SAUCE record at a file's end and the comment block before it, works out where the
 * picture's own bytes stop, and renders the result as a text listing. ReadSauce checks the last
 * 128 bytes for the id and version, fills the record through ReadRecord, lets ReadComments place
 * the block and then sets content_end, which DrawLength uses later. Every field goes through
 * FieldReader, so anything that does not fit in the bytes given yields empty or zero fields and a
 * line in problems.
 */
#include "formats/sauce.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pc/runtime.h"

namespace formats {

namespace {

constexpr std::string_view kSauceId = "SAUCE";
constexpr std::string_view kSauceVersion = "00";
constexpr std::string_view kCommentId = "COMNT";

// Field offsets in the record.
constexpr size_t kVersionAt = 5, kTitleAt = 7, kAuthorAt = 42, kGroupAt = 62, kDateAt = 82,
                 kFileSizeAt = 90, kDataTypeAt = 94, kFileTypeAt = 95, kTInfoAt = 96,
                 kCommentsAt = 104, kFlagsAt = 105, kTInfoSAt = 106;
constexpr size_t kTitleLen = 35, kNameLen = 20, kDateLen = 8, kTInfoSLen = 22;

// Reads fields from one span; a field that does not lie wholly inside it
// reads as empty or zero and marks the reader bad.
struct FieldReader {
  Bytes d;
  bool bad = false;

  // Testing at > d.size() first keeps d.size() - at from wrapping around, so a huge offset is
  // rejected instead of read.
  Bytes Slice(size_t at, size_t n) {
    if (at > d.size() || n > d.size() - at) {
      bad = true;
      return {};
    }
    return d.subspan(at, n);
  }
  bool Is(size_t at, std::string_view text) {
    Bytes s = Slice(at, text.size());
    // bad stays set once any read has failed, so after one out-of-range field every later Is on
    // the same reader answers false.
    return !bad && std::equal(s.begin(), s.end(), text.begin(),
                              [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  }
  // Text with trailing blanks and NULs dropped.
  std::string Text(size_t at, size_t n) {
    // Bytes "Art  \0\0" give "Art"; a field out of range gives an empty string.
    Bytes s = Slice(at, n);
    size_t len = s.size();
    while (len > 0 && (s[len - 1] == ' ' || s[len - 1] == 0)) --len;
    return std::string(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len));
  }
  uint8_t Byte(size_t at) {
    Bytes s = Slice(at, 1);
    return s.empty() ? 0 : s[0];
  }
  uint16_t Word(size_t at) {
    // Little-endian: bytes 34h 12h give 1234h.
    Bytes s = Slice(at, 2);
    return s.empty() ? 0 : static_cast<uint16_t>(s[0] | s[1] << 8);
  }
  uint32_t Dword(size_t at) {
    Bytes s = Slice(at, 4);
    return s.empty() ? 0
                     : static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                           static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
  }
};

// A record cut short: how many bytes from the last "SAUCE00" in s to its
// end, or 0 when s holds none.
size_t CutRecordLength(Bytes s) {
  // find_end gives the last match, so with "SAUCE00" at offset 40 of 100 bytes the result is 60.
  constexpr std::string_view kFull = "SAUCE00";
  auto it = std::find_end(s.begin(), s.end(), kFull.begin(), kFull.end(),
                          [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
  return it == s.end() ? 0 : static_cast<size_t>(s.end() - it);
}

std::string CutShort(size_t length) {
  return "SAUCE record cut short: the file ends " + std::to_string(length) + " bytes in, not " +
         std::to_string(kSauceSize);
}

SauceRecord ReadRecord(Bytes rec) {
  FieldReader r{rec};
  SauceRecord s;
  s.title = r.Text(kTitleAt, kTitleLen);
  s.author = r.Text(kAuthorAt, kNameLen);
  s.group = r.Text(kGroupAt, kNameLen);
  s.date = r.Text(kDateAt, kDateLen);
  s.file_size = r.Dword(kFileSizeAt);
  s.data_type = r.Byte(kDataTypeAt);
  s.file_type = r.Byte(kFileTypeAt);
  // The four numbers are 16-bit words at offsets 96, 98, 100 and 102.
  for (size_t i = 0; i < 4; ++i) s.tinfo[i] = r.Word(kTInfoAt + 2 * i);
  s.comment_count = r.Byte(kCommentsAt);
  s.flags = r.Byte(kFlagsAt);
  s.tinfo_s = r.Text(kTInfoSAt, kTInfoSLen);
  return s;
}

// The comment block before the record at rec_at (an offset in tail): its
// lines and where it starts, or a problem and the record's own start.
size_t ReadComments(Bytes tail, size_t rec_at, bool tail_is_file, SauceInfo& info) {
  const size_t count = info.record.comment_count;
  if (count == 0) return rec_at;
  // Two lines need 5 + 2 x 64 = 133 bytes before the record; a count of 255 needs 16325, which
  // kSauceTailMax leaves room for.
  const size_t need = kCommentIdSize + count * kCommentLineSize;
  // rec_at is also the number of bytes before the record, so a larger block would begin before
  // tail[0].
  if (need > rec_at) {
    info.problems.push_back(
        std::to_string(count) + " comment lines would start " +
        (tail_is_file ? "before the beginning of the file" : "outside the bytes read") +
        "; comments ignored");
    return rec_at;
  }
  const size_t start = rec_at - need;
  FieldReader r{tail};
  if (!r.Is(start, kCommentId)) {
    info.problems.push_back("no comment block where the record places " + std::to_string(count) +
                            " lines; comments ignored");
    return rec_at;
  }
  for (size_t i = 0; i < count; ++i)
    info.record.comments.push_back(
        r.Text(start + kCommentIdSize + i * kCommentLineSize, kCommentLineSize));
  // Returning the block's start makes content_end leave out the comments too; each earlier return
  // gives rec_at, which keeps an ignored block among the picture's bytes.
  return start;
}

}  // namespace

SauceInfo ReadSauce(Bytes tail, uint64_t file_size) {
  SauceInfo info;
  // A tail longer than the file is cut to file_size bytes so that base cannot wrap around.
  if (tail.size() > file_size) tail = tail.last(static_cast<size_t>(file_size));
  const uint64_t base = file_size - tail.size();  // file offset of tail[0]
  info.content_end = file_size;

  // Fewer than 128 bytes cannot hold a record; the status becomes Broken only if a "SAUCE00" in
  // them shows that one was cut off, and stays None otherwise.
  if (tail.size() < kSauceSize) {
    if (const size_t cut = CutRecordLength(tail); cut != 0) {
      info.status = SauceStatus::Broken;
      info.problems.push_back(CutShort(cut));
    }
    return info;
  }
  const size_t rec_at = tail.size() - kSauceSize;
  FieldReader r{tail.subspan(rec_at)};
  if (!r.Is(0, kSauceId)) {
    // A record starting within the last 127 bytes cannot be complete, so only those bytes are
    // searched for a cut one.
    if (const size_t cut = CutRecordLength(tail.last(kSauceSize - 1)); cut != 0) {
      info.status = SauceStatus::Broken;
      info.problems.push_back(CutShort(cut));
    }
    return info;
  }
  if (!r.Is(kVersionAt, kSauceVersion)) {
    info.status = SauceStatus::Broken;
    info.problems.push_back("SAUCE record of an unknown version; ignored");
    return info;
  }

  info.status = SauceStatus::Found;
  info.record = ReadRecord(tail.subspan(rec_at));
  // base 0 means tail begins at the file's first byte; this only chooses the wording of a problem.
  size_t block_at = ReadComments(tail, rec_at, base == 0, info);
  const uint64_t before_block = base + block_at;
  // The stated size is only compared and reported; nothing below uses it.
  if (info.record.file_size > before_block)
    info.problems.push_back("the record gives the file size as " +
                            std::to_string(info.record.file_size) + " bytes; only " +
                            std::to_string(before_block) + " come before it");
  // For a 1000-byte file with no comments and ^Z at offset 871, the record starts at 872 and
  // content_end becomes 871; a ^Z just before tail[0] is not seen.
  if (block_at > 0 && tail[block_at - 1] == kEofMark) --block_at;
  info.content_end = base + block_at;
  return info;
}

size_t DrawLength(Bytes file, const SauceInfo& sauce) {
  // content_end may exceed the bytes held, so the smaller bound limits the search, and the first
  // ^Z before it ends the drawing: a ^Z at offset 500 gives 500.
  const size_t end = static_cast<size_t>(std::min<uint64_t>(file.size(), sauce.content_end));
  if (end == 0) return 0;
  const void* mark = std::memchr(file.data(), kEofMark, end);
  return mark ? static_cast<size_t>(static_cast<const uint8_t*>(mark) - file.data()) : end;
}

namespace {

std::string_view DataTypeName(uint8_t type) {
  static constexpr std::string_view kNames[] = {"none",   "character", "bitmap",
                                                "vector", "audio",     "binary text",
                                                "XBin",   "archive",   "executable"};
  // Types 0 to 8 have names; any larger type reads "unknown".
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

// A field's bytes for a line of the listing: code page 437 glyphs stay, but
// a control byte would act on the terminal or start a line of its own, so it
// is shown escaped as messages show them (\n, \e, \xNN ...).
std::string Escaped(std::string_view field) {
  std::string out;
  for (char c : field) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20) {
      out += c;
      continue;
    }
    pc::AppendEscaped(out, b);
  }
  return out;
}

// Indexed by the 2-bit flag fields, so the values 0 to 3 always find an entry.
constexpr std::string_view kSpacingWords[] = {"no spacing given", "8 pixels apart",
                                              "9 pixels apart (the ninth column)",
                                              "reserved spacing value"};
constexpr std::string_view kAspectWords[] = {"no aspect given", "stretched to a 4:3 screen",
                                             "square pixels", "reserved aspect value"};

std::string ShowDate(const std::string& d) {
  const bool digits =
      d.size() == 8 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The eight digits "12345678" show as "1234-56-78"; any other text is shown as stored.
  return digits ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
}

}  // namespace

std::string DescribeSauce(const SauceInfo& sauce) {
  std::string out;
  auto line = [&out](std::string_view label, const std::string& value) {
    out.append(label).append(Escaped(value)).append("\n");
  };
  // A Broken record prints no fields, only the problem lines that the loop at the end adds for
  // every status.
  if (sauce.status == SauceStatus::None) {
    out = "no SAUCE record\n";
  } else if (sauce.status == SauceStatus::Found) {
    const SauceRecord& s = sauce.record;
    line("Title:     ", s.title);
    line("Author:    ", s.author);
    line("Group:     ", s.group);
    line("Date:      ", ShowDate(s.date));
    line("File size: ", std::to_string(s.file_size));
    line("Data type: ", std::to_string(s.data_type) + " (" +
                            std::string(DataTypeName(s.data_type)) + "), file type " +
                            std::to_string(s.file_type));
    // Only character data gets the size line, built from tinfo[0] and tinfo[1].
    if (s.data_type == 1)
      line("Size:      ", std::to_string(s.tinfo[0]) + " x " + std::to_string(s.tinfo[1]));
    line("Flags:     ",
         std::to_string(s.flags) + (s.HasPictureFlags() ? "" : " (no meaning for this data type)"));
    if (s.HasPictureFlags()) {
      line("Colours:   ", s.ice() ? "iCE colours (bright backgrounds, no blinking)" : "blinking");
      line("Letters:   ", std::string(kSpacingWords[static_cast<int>(s.letter_spacing())]));
      line("Aspect:    ", std::string(kAspectWords[static_cast<int>(s.aspect())]));
    }
    if (!s.tinfo_s.empty()) line("Font:      ", s.tinfo_s);
    for (const std::string& c : s.comments) line("Comment:   ", c);
  }
  for (const std::string& p : sauce.problems) line("Problem:   ", p);
  return out;
}

}  // namespace formats

// The SAUCE record that many art files carry at their end: ^Z, an optional
// comment block ("COMNT" and lines of 64 bytes), then 128 bytes starting
// "SAUCE00" (title, author, group, date, the original file size, data and
// file type, four type-dependent numbers, the comment count, flags and a
// font name). Nothing in the record is trusted: every offset is checked
// against the bytes given, and the sizes it states are only reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace formats {

using Bytes = std::span<const uint8_t>;

// Record layout, from its first byte.
constexpr size_t kSauceSize = 128;
constexpr size_t kCommentLineSize = 64;
constexpr size_t kCommentIdSize = 5;  // "COMNT"
constexpr uint8_t kEofMark = 0x1A;    // ^Z, the DOS end-of-text mark
// The most bytes at a file's end the record and its comments can take: the
// record, 255 comment lines, their id and the ^Z before them.
constexpr size_t kSauceTailMax = kSauceSize + kCommentIdSize + 255 * kCommentLineSize + 1;

// The flags' picture hints, for character and binary text records.
enum class LetterSpacing : uint8_t { Unset, Eight, Nine, Reserved };
enum class AspectHint : uint8_t { Unset, Stretch, Square, Reserved };

struct SauceRecord {
  // Text fields with trailing blanks and NULs removed (bytes of code page 437).
  std::string title, author, group;
  std::string date;  // CCYYMMDD as stored
  uint32_t file_size = 0;
  uint8_t data_type = 0, file_type = 0;
  uint16_t tinfo[4] = {};
  uint8_t comment_count = 0;
  uint8_t flags = 0;
  std::string tinfo_s;  // the font name of character data
  std::vector<std::string> comments;

  // Flags bit 0: attribute bit 7 is a bright background (iCE colours).
  bool ice() const { return (flags & 1) != 0; }
  // Data types 1 (character) and 5 (binary text) give their flags these
  // meanings; to the others they mean nothing.
  bool HasPictureFlags() const { return data_type == 1 || data_type == 5; }
  // Bits 1-2: letters 8 or 9 pixels apart (9: the VGA's ninth column).
  LetterSpacing letter_spacing() const {
    return HasPictureFlags() ? static_cast<LetterSpacing>(flags >> 1 & 3) : LetterSpacing::Unset;
  }
  // Bits 3-4: drawn for a 4:3 screen's tall pixels (stretch), or square.
  AspectHint aspect() const {
    return HasPictureFlags() ? static_cast<AspectHint>(flags >> 3 & 3) : AspectHint::Unset;
  }
};

enum class SauceStatus : uint8_t {
  None,    // no record (a lone ^Z included)
  Found,   // a record; `problems` may still list parts that were ignored
  Broken,  // something that starts like a record but cannot be read
};

struct SauceInfo {
  SauceStatus status = SauceStatus::None;
  SauceRecord record;
  // One line each, for the user: what in the record was wrong and ignored.
  std::vector<std::string> problems;
  // Where the picture's bytes end: the start of the comment block or the
  // record, and of the ^Z right before it (the file's size without a record).
  uint64_t content_end = 0;
};

// Reads the record from the last bytes of a file: `tail` is the file's final
// tail.size() bytes (all of it, or at least kSauceTailMax), file_size its size.
SauceInfo ReadSauce(Bytes tail, uint64_t file_size);
// The same over a whole file held in memory.
inline SauceInfo ReadSauce(Bytes file) {
  return ReadSauce(file, file.size());
}

// How many leading bytes of a file to draw: up to its first ^Z, and never
// into the SAUCE block.
size_t DrawLength(Bytes file, const SauceInfo& sauce);

// The fields as text lines "Title: ...", for the --info listing; control
// bytes inside a field come out escaped (\n, \e, \xNN), so every line is one
// of ours.
std::string DescribeSauce(const SauceInfo& sauce);

}  // namespace formats

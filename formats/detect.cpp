/*
 * Chooses a reader for an art file and calls it. DetectFormat tries the byte signatures at the
 * file's start, then the SAUCE data and file types, then a scan for PCBoard colour codes, then the
 * name's extension, and falls back to Stream. ReadPicture maps the Format to its reader and
 * reports Stream as an error, so the caller leaves that file to the interpreter.
 */
#include <algorithm>

#include "formats/reader_kit.h"
#include "formats/readers.h"

namespace formats {

namespace {

// PCBoard's codes are taken from content alone when at least this many stand
// in a file without a single Esc (an ANSI file's every colour needs one).
constexpr int kPcBoardCodesSeen = 2;

// The size test comes first so that std::equal never reads past a file shorter than the signature.
bool StartsWith(Bytes d, std::string_view text) {
  return d.size() >= text.size() &&
         std::equal(text.begin(), text.end(), d.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// Scans only up to the first ^Z, and one Esc before it rules PCBoard out; "@X1FHi@X07" holds two
// valid codes and passes, while "@XZZ" counts none.
bool LooksLikePcBoard(Bytes d) {
  int codes = 0;
  for (size_t i = 0; i < d.size() && d[i] != 0x1A; ++i) {
    if (d[i] == 0x1B) return false;
    if (d[i] == '@' && PcBoardCode(d, i) >= 0) ++codes;
  }
  return codes >= kPcBoardCodesSeen;
}

// Only a dot after the last '/' starts an extension, so "dir.v2/art" gives "" and "art.bin" gives
// "BIN"; a name without a dot also gives "", which matches none of the extensions tested.
std::string UpperExtension(std::string_view name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

}  // namespace

Format DetectFormat(Bytes data, const SauceHints& sauce, std::string_view name) {
  if (StartsWith(data, "XBIN\x1a")) return Format::XBin;
  if (StartsWith(data,
                 "\x18"
                 "TUNDRA24"))
    return Format::Tundra;
  if (StartsWith(data,
                 "\x04"
                 "1.4") ||
      StartsWith(data,
                 "\x04"
                 "1.3"))
    return Format::Idf;
  if (sauce.present) {
    if (sauce.data_type == kSauceXBin) return Format::XBin;
    if (sauce.data_type == kSauceBinaryText) return Format::Bin;
    if (sauce.data_type == kSauceCharacter && sauce.file_type == kSaucePcBoard)
      return Format::PcBoard;
    if (sauce.data_type == kSauceCharacter && sauce.file_type == kSauceTundra)
      return Format::Tundra;
  }
  if (LooksLikePcBoard(data)) return Format::PcBoard;
  const std::string ext = UpperExtension(name);
  if (ext == "XB") return Format::XBin;
  if (ext == "BIN") return Format::Bin;
  if (ext == "ADF") return Format::Adf;
  if (ext == "IDF") return Format::Idf;
  if (ext == "TND") return Format::Tundra;
  if (ext == "PCB") return Format::PcBoard;
  return Format::Stream;
}

bool ReadPicture(Format format, Bytes data, const SauceHints& sauce, Picture& p,
                 std::string& error) {
  switch (format) {
    case Format::XBin:
      return ReadXBin(data, sauce, p, error);
    case Format::Bin:
      // Width 0 lets ReadBin take the width from SAUCE or use 160.
      return ReadBin(data, sauce, 0, p, error);
    case Format::Adf:
      return ReadAdf(data, sauce, p, error);
    case Format::Idf:
      return ReadIdf(data, sauce, p, error);
    case Format::Tundra:
      return ReadTundra(data, sauce, p, error);
    case Format::PcBoard:
      return ReadPcBoard(data, sauce, p, error);
    case Format::Stream:
      break;
  }
  error = "drawn by the interpreter";
  return false;
}

}  // namespace formats

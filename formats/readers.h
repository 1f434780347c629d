// The readers of art formats that fill a Picture directly, and the choice of
// reader for a file. Every reader is a pure function over the bytes of a file
// (without its SAUCE block): every offset is checked against them, and the
// picture stops growing at kMaxCells, so work and memory are bounded by the
// file's size and that limit whatever the bytes say.
#pragma once

#include <string>
#include <string_view>

#include "formats/picture.h"

namespace formats {

enum class Format : uint8_t {
  Stream,  // none of these: the emulated PC's interpreter draws the file
  XBin,
  Bin,
  Adf,
  Idf,
  Tundra,
  PcBoard,
};

// The reader for a file: by its content and its SAUCE data type first
// (XBin's and TundraDraw's signatures, iCE Draw's header, SAUCE's XBin,
// BinaryText and PCBoard types, PCBoard's @X codes in a file without Esc),
// then by the extension of its name (.XB, .BIN, .ADF, .IDF, .TND, .PCB).
Format DetectFormat(Bytes data, const SauceHints& sauce, std::string_view name);

// Each reader: false with the reason when the bytes are not a picture of its
// format; notes in the picture for what it read but disagrees or was cut.
bool ReadXBin(Bytes data, const SauceHints& sauce, Picture& p, std::string& error);
// width 0: 2 x the SAUCE file type for BinaryText, else 160.
bool ReadBin(Bytes data, const SauceHints& sauce, int width, Picture& p, std::string& error);
bool ReadAdf(Bytes data, const SauceHints& sauce, Picture& p, std::string& error);
bool ReadIdf(Bytes data, const SauceHints& sauce, Picture& p, std::string& error);
bool ReadTundra(Bytes data, const SauceHints& sauce, Picture& p, std::string& error);
bool ReadPcBoard(Bytes data, const SauceHints& sauce, Picture& p, std::string& error);

// The reader of the format.
bool ReadPicture(Format format, Bytes data, const SauceHints& sauce, Picture& p,
                 std::string& error);

}  // namespace formats

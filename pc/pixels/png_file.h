// Pictures as PNG files, compressed in one pass: a picture of at most 16
// colours as a 4-bit palette image, of at most 256 as an 8-bit palette image,
// anything else as 8-bit RGB; optionally enlarged by a whole factor (each
// pixel a square of scale x scale). Palette pictures drawn as palette entries
// are written with our own chunks, their rows compressed by DeflateRows
// (deflate_rows.h); RGB pixels of at most 256 colours become palette entries
// first, and only pictures of more colours go through libpng.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pixels/pixel_renderer.h"

namespace pc::pixels {

constexpr int kMaxPngScale = 4;

struct PngOptions {
  int scale = 1;  // 1 to kMaxPngScale
  // libpng's zlib level, strategy and row filters, for pictures of more
  // than 256 colours only: zlib's default level and strategy, no row filter
  // (measured on the corpus when all pictures went this way: no filter was
  // the smallest at every level; level 9 was 11 % smaller and 4 times as
  // slow).
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
  int filters = 0x08;  // PNG_FILTER_NONE
};

// The PNG file's bytes for the picture; false, with the reason, on failure.
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options);
// The same with the default settings (a kitty graphics PngWriter).
bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error);
// A palette picture's PNG file: 4-bit where every pixel is one of the first
// 16 entries, else 8-bit; the palette as far as the last entry used. Written
// with its own chunks, the rows compressed in one call.
bool EncodePng(const IndexedImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options = {});

// Writes the picture to a PNG file whole or not at all (pc/file_io.h): on
// failure the target is as it was and the reason names the file.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error,
              const PngOptions& options = {});
bool WritePng(const std::string& path, const IndexedImage& image, std::string* error,
              const PngOptions& options = {});

// The pieces of a PNG file, for the writers that put one together themselves
// (the animated PNG): the signature, a chunk with its length and CRC, and a
// palette picture's rows at 4 or 8 bits after their filter bytes (none),
// compressed as the PNG pictures are.
void PutPngSignature(std::vector<uint8_t>& out);
void PutPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v);
bool DeflatePaletteRows(const IndexedImage& image, int depth, int scale, std::vector<uint8_t>& out);

}  // namespace pc::pixels

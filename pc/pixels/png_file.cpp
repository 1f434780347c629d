#include "pc/pixels/png_file.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstring>

#include "pc/file_io.h"
#include "pc/runtime.h"

namespace pc::pixels {

namespace {

constexpr int kMaxPalette = 256;

// The picture's colours in the order they first appear, as 0xRRGGBB; false
// when there are more than 256.
bool FindPalette(const RgbImage& image, std::vector<uint32_t>& palette) {
  palette.clear();
  const uint8_t* p = image.rgb.data();
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  uint32_t last = 0;
  bool have_last = false;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    uint32_t c = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    if (have_last && c == last) continue;  // runs of one colour are the rule in text art
    last = c, have_last = true;
    bool known = false;
    for (uint32_t k : palette)
      if (k == c) {
        known = true;
        break;
      }
    if (known) continue;
    if (palette.size() == kMaxPalette) return false;
    palette.push_back(c);
  }
  return true;
}

// Where the encoded bytes go: memory or a file under way. A failed write is
// kept in the file's record and reported at its commit; libpng goes on.
struct Sink {
  std::vector<uint8_t>* bytes = nullptr;
  OutFile* file = nullptr;
};

void SinkWrite(png_structp png, png_bytep data, size_t size) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->bytes)
    sink->bytes->insert(sink->bytes->end(), data, data + size);
  else
    OutFileWrite(*sink->file, data, size);
}

void SinkFlush(png_structp) {}

void OnPngError(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why) *why = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// One row of the output: the picture's row y, each pixel `scale` times, as
// palette indices packed at `depth` bits or as RGB.
void MakeRow(const RgbImage& image, int y, int scale, const std::vector<uint32_t>* palette,
             int depth, std::vector<uint8_t>& row) {
  const uint8_t* p = image.At(0, y);
  if (depth == 0) {
    uint8_t* out = row.data();
    for (int x = 0; x < image.width; ++x, p += 3)
      for (int s = 0; s < scale; ++s, out += 3) std::memcpy(out, p, 3);
    return;
  }
  std::fill(row.begin(), row.end(), 0);
  uint32_t last = (*palette)[0];
  int last_index = 0;
  size_t at = 0;
  for (int x = 0; x < image.width; ++x, p += 3) {
    uint32_t c = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    if (c != last) {
      last = c;
      last_index = 0;
      while ((*palette)[static_cast<size_t>(last_index)] != c) ++last_index;
    }
    for (int s = 0; s < scale; ++s, ++at) {
      if (depth == 8)
        row[at] = static_cast<uint8_t>(last_index);
      else  // 4 bits, the leftmost pixel in the high half
        row[at / 2] |= static_cast<uint8_t>(last_index << (at % 2 ? 0 : 4));
    }
  }
}

// Everything libpng may leave by longjmp happens in here: no object with a
// destructor lives in this frame.
bool EncodeRows(png_structp png, png_infop info, const RgbImage& image, const PngOptions& options,
                const std::vector<uint32_t>* palette, std::vector<uint8_t>* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int depth = palette ? (palette->size() <= 16 ? 4 : 8) : 0;
  const auto width = static_cast<png_uint_32>(image.width * options.scale);
  const auto height = static_cast<png_uint_32>(image.height * options.scale);
  png_set_IHDR(png, info, width, height, depth ? depth : 8,
               depth ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (depth) {
    std::array<png_color, kMaxPalette> colors{};
    for (size_t i = 0; i < palette->size(); ++i) {
      uint32_t c = (*palette)[i];
      colors[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                   static_cast<png_byte>(c)};
    }
    png_set_PLTE(png, info, colors.data(), static_cast<int>(palette->size()));
  }
  png_set_compression_level(png, options.level);
  png_set_compression_strategy(png, options.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    MakeRow(image, y, options.scale, palette, depth, *row);
    for (int s = 0; s < options.scale; ++s) png_write_row(png, row->data());
  }
  png_write_end(png, info);
  return true;
}

bool Encode(const RgbImage& image, const PngOptions& options, Sink& sink, std::string* error) {
  std::string why;
  if (image.width <= 0 || image.height <= 0 || options.scale < 1 || options.scale > kMaxPngScale) {
    if (error) *error = "no picture to write";
    return false;
  }
  std::vector<uint32_t> palette;
  const bool indexed = FindPalette(image, palette);
  const size_t width = static_cast<size_t>(image.width) * static_cast<size_t>(options.scale);
  std::vector<uint8_t> row(!indexed ? width * 3 : palette.size() <= 16 ? (width + 1) / 2 : width);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok) {
    png_set_write_fn(png, &sink, SinkWrite, SinkFlush);
    ok = EncodeRows(png, info, image, options, indexed ? &palette : nullptr, &row);
  } else {
    why = "out of memory";
  }
  png_destroy_write_struct(&png, &info);
  if (!ok && error) *error = why;
  return ok;
}

}  // namespace

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options) {
  out.clear();
  Sink sink{.bytes = &out};
  return Encode(image, options, sink, error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error,
              const PngOptions& options) {
  OutFile file;
  std::string why;
  if (!OutFileOpen(file, path, {}, &why)) {
    if (error) *error = "cannot write '" + Printable(path) + "': " + why;
    return false;
  }
  Sink sink{.file = &file};
  if (!Encode(image, options, sink, &why)) {
    if (error) *error = "cannot make the picture for '" + Printable(path) + "': " + why;
    return false;  // the record's end removes the temporary file
  }
  if (!OutFileCommit(file, &why)) {
    if (error) *error = "cannot write '" + Printable(path) + "': " + why;
    return false;
  }
  return true;
}

}  // namespace pc::pixels

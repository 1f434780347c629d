#include "pc/pixels/png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "pc/file_io.h"
#include "pc/pixels/deflate_rows.h"
#include "pc/runtime.h"

namespace pc::pixels {

namespace {

constexpr int kMaxPalette = 256;

inline uint32_t ColorAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// The picture's colours in the order they first appear (0xRRGGBB) and a
// direct-mapped table from colour to palette index: a glyph's pixels
// alternate between two colours, so one remembered colour would miss at
// every edge, while the table finds each in one probe.
struct Palette {
  static constexpr int kSlots = 1024;
  std::vector<uint32_t> colors;
  std::array<uint32_t, kSlots> key{};
  std::array<int16_t, kSlots> index{};  // -1: empty

  Palette() { index.fill(-1); }
  static size_t Slot(uint32_t c) { return (c * 0x9E3779B1u) >> 22; }  // Fibonacci hashing
  // The colour's index, added when new; -1 when the palette is full.
  int Find(uint32_t c) {
    size_t slot = Slot(c);
    if (index[slot] >= 0 && key[slot] == c) return index[slot];
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i] == c) {
        key[slot] = c, index[slot] = static_cast<int16_t>(i);
        return static_cast<int>(i);
      }
    if (colors.size() == kMaxPalette) return -1;
    colors.push_back(c);
    key[slot] = c, index[slot] = static_cast<int16_t>(colors.size() - 1);
    return index[slot];
  }
};

// The picture as entries of its colours in the order they first appear;
// false when it has more than 256.
bool AsIndexed(const RgbImage& image, IndexedImage& out) {
  auto palette = std::make_unique<Palette>();
  const uint8_t* p = image.rgb.data();
  out.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (uint8_t& entry : out.pixels) {
    const int i = palette->Find(ColorAt(p));
    if (i < 0) return false;
    entry = static_cast<uint8_t>(i);
    p += 3;
  }
  out.width = image.width, out.height = image.height;
  out.palette.clear();
  for (uint32_t c : palette->colors)
    out.palette.push_back(
        {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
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

// One row of the output: the picture's row y, each pixel `scale` times.
void MakeRow(const RgbImage& image, int y, int scale, std::vector<uint8_t>& row) {
  const uint8_t* p = image.At(0, y);
  uint8_t* out = row.data();
  for (int x = 0; x < image.width; ++x, p += 3)
    for (int s = 0; s < scale; ++s, out += 3) std::memcpy(out, p, 3);
}

// Everything libpng may leave by longjmp happens in here: no object with a
// destructor lives in this frame.
bool EncodeRows(png_structp png, png_infop info, const RgbImage& image, const PngOptions& options,
                std::vector<uint8_t>* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const auto width = static_cast<png_uint_32>(image.width * options.scale);
  const auto height = static_cast<png_uint_32>(image.height * options.scale);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, options.level);
  png_set_compression_strategy(png, options.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    MakeRow(image, y, options.scale, *row);
    for (int s = 0; s < options.scale; ++s) png_write_row(png, row->data());
  }
  png_write_end(png, info);
  return true;
}

// A picture of at most 256 colours goes to the palette writer; the rest
// through libpng as RGB.
bool Encode(const RgbImage& image, const PngOptions& options, Sink& sink, std::string* error) {
  std::string why;
  if (image.width <= 0 || image.height <= 0 || options.scale < 1 || options.scale > kMaxPngScale) {
    if (error) *error = "no picture to write";
    return false;
  }
  if (IndexedImage indexed; AsIndexed(image, indexed)) {
    std::vector<uint8_t> bytes;
    if (!EncodePng(indexed, bytes, error, options)) return false;
    if (sink.bytes)
      *sink.bytes = std::move(bytes);
    else
      OutFileWrite(*sink.file, bytes.data(), bytes.size());
    return true;
  }
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * static_cast<size_t>(options.scale) *
                           3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok) {
    png_set_write_fn(png, &sink, SinkWrite, SinkFlush);
    ok = EncodeRows(png, info, image, options, &row);
  } else {
    why = "out of memory";
  }
  png_destroy_write_struct(&png, &info);
  if (!ok && error) *error = why;
  return ok;
}

// The picture's rows, each pixel `scale` times and each row `scale` times,
// packed at `depth` bits after a filter byte of 0 (none), into raw.
void PackRows(const IndexedImage& image, int depth, int scale, std::vector<uint8_t>& raw) {
  const size_t width = static_cast<size_t>(image.width) * static_cast<size_t>(scale);
  const size_t stride = (depth == 4 ? (width + 1) / 2 : width) + 1;
  raw.resize(stride * static_cast<size_t>(image.height) * static_cast<size_t>(scale));
  std::vector<uint8_t> wide(scale > 1 ? width + 1 : 0);
  uint8_t* out = raw.data();
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* in = image.Row(y);
    if (scale > 1) {
      for (size_t x = 0; x < width; ++x) wide[x] = in[x / static_cast<size_t>(scale)];
      in = wide.data();
    }
    uint8_t* row = out;
    *row++ = 0;
    if (depth == 8) {
      std::memcpy(row, in, width);
    } else {  // the leftmost pixel in the high half
      size_t x = 0;
      if constexpr (std::endian::native == std::endian::little)
        for (; x + 8 <= width; x += 8, row += 4) {  // eight entries below 16 into four bytes
          uint64_t v;
          std::memcpy(&v, in + x, 8);
          v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;
          v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
          const auto four = static_cast<uint32_t>(v | v >> 16);
          std::memcpy(row, &four, 4);
        }
      for (; x + 1 < width; x += 2) *row++ = static_cast<uint8_t>(in[x] << 4 | in[x + 1]);
      if (x < width) *row = static_cast<uint8_t>(in[x] << 4);
    }
    out += stride;
    for (int s = 1; s < scale; ++s, out += stride) std::memcpy(out, out - stride, stride);
  }
}

// A picture whose palette is longer than the colours its pixels show: the
// colours shown as the palette, in the order of their first entries, when
// there are at most 16 of them (a 4-bit picture). False otherwise.
bool FewerColours(const IndexedImage& image, IndexedImage& out) {
  std::array<bool, kMaxPalette> used{};
  for (uint8_t v : image.pixels) used[v] = true;
  std::array<uint8_t, kMaxPalette> entry{};
  out.palette.clear();
  for (size_t i = 0; i < image.palette.size(); ++i) {
    if (!used[i]) continue;
    const auto same = std::find(out.palette.begin(), out.palette.end(), image.palette[i]);
    entry[i] = static_cast<uint8_t>(same - out.palette.begin());
    if (same == out.palette.end()) {
      if (out.palette.size() == 16) return false;
      out.palette.push_back(image.palette[i]);
    }
  }
  out.width = image.width, out.height = image.height;
  out.cell_width = image.cell_width, out.cell_height = image.cell_height;
  out.pixels.resize(image.pixels.size());
  for (size_t i = 0; i < image.pixels.size(); ++i) out.pixels[i] = entry[image.pixels[i]];
  return true;
}

}  // namespace

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}

void PutPngSignature(std::vector<uint8_t>& out) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
}

void PutPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBigEndian(out, static_cast<uint32_t>(crc));
}

bool DeflatePaletteRows(const IndexedImage& image, int depth, int scale,
                        std::vector<uint8_t>& out) {
  // Kept by each thread from one picture to the next: no fresh pages.
  thread_local std::vector<uint8_t> raw;
  PackRows(image, depth, scale, raw);
  const size_t stride =
      raw.size() / (static_cast<size_t>(image.height) * static_cast<size_t>(scale));
  out = DeflateRows(raw.data(), stride, raw.size() / stride,
                    {.bits_per_pixel = depth,
                     .cell_width = image.cell_width * scale,
                     .cell_height = image.cell_height * scale});
  return !out.empty();
}

bool EncodePng(const IndexedImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options) {
  out.clear();
  const bool sane =
      image.width > 0 && image.height > 0 && options.scale >= 1 && options.scale <= kMaxPngScale &&
      !image.palette.empty() && image.palette.size() <= kMaxPalette &&
      image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const uint64_t width = uint64_t(image.width) * uint64_t(options.scale);
  const uint64_t height = uint64_t(image.height) * uint64_t(options.scale);
  if (!sane || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    if (error) *error = "no picture to write";
    return false;
  }
  IndexedImage fewer;
  const IndexedImage& picture =
      image.palette.size() > 16 && FewerColours(image, fewer) ? fewer : image;
  const int depth = picture.palette.size() <= 16 ? 4 : 8;
  std::vector<uint8_t> data;
  PutPngSignature(out);
  PutBigEndian(data, static_cast<uint32_t>(width));
  PutBigEndian(data, static_cast<uint32_t>(height));
  data.insert(data.end(), {static_cast<uint8_t>(depth), 3, 0, 0, 0});  // palette, no interlace
  PutPngChunk(out, "IHDR", data);
  data.clear();
  for (const hostkit::Rgb& c : picture.palette) data.insert(data.end(), {c.r, c.g, c.b});
  PutPngChunk(out, "PLTE", data);
  if (!DeflatePaletteRows(picture, depth, options.scale, data)) {
    if (error) *error = "out of memory";
    return false;
  }
  PutPngChunk(out, "IDAT", data);
  PutPngChunk(out, "IEND", {});
  return true;
}

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error) {
  return EncodePng(image, out, error, PngOptions{});
}

bool EncodePng(const RgbImage& image, std::vector<uint8_t>& out, std::string* error,
               const PngOptions& options) {
  out.clear();
  Sink sink{.bytes = &out};
  return Encode(image, options, sink, error);
}

bool WritePng(const std::string& path, const IndexedImage& image, std::string* error,
              const PngOptions& options) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!EncodePng(image, bytes, &why, options)) {
    if (error) *error = "cannot make the picture for '" + Printable(path) + "': " + why;
    return false;
  }
  if (!WriteWholeFile(path, bytes, {}, &why)) {
    if (error) *error = "cannot write '" + Printable(path) + "': " + why;
    return false;
  }
  return true;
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

/*
 * Turns a console font file's bytes into 256 glyphs in code page 437 order. Gzip input is inflated
 * first under the same size cap, and TrueType data goes to its own decoder. PSF1 and PSF2 headers
 * are read into a RawFont whose spans point into the bytes, so those bytes must live until the
 * glyphs are copied. Where the font has a Unicode table, each cell character takes the first glyph
 * the table gives its code page 437 meaning; otherwise it keeps its own glyph number. LoadFont
 * reads a regular file, and an empty path tries the VGA font before the default one.
 */
#include "pc/pixels/psf_font.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "pc/cp437.h"
#include "pc/file_io.h"
#include "pc/pixels/truetype_font.h"
#include "pc/runtime.h"

namespace pc::pixels {

namespace {

using Bytes = std::span<const uint8_t>;

constexpr uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint8_t kGzipMagic[2] = {0x1F, 0x8B};
// PSF1 mode bits: 512 glyphs, a Unicode table.
constexpr uint8_t kPsf1Mode512 = 0x01, kPsf1ModeHasTab = 0x02;
constexpr uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr size_t kPsf2HeaderSize = 32;

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool StartsWith(Bytes d, std::span<const uint8_t> magic) {
  return d.size() >= magic.size() && std::equal(magic.begin(), magic.end(), d.begin());
}

uint32_t Le32(Bytes d, size_t pos) {  // the caller has checked pos + 4 <= size
  return d[pos] | d[pos + 1] << 8 | d[pos + 2] << 16 | static_cast<uint32_t>(d[pos + 3]) << 24;
}

// What a font file says before its cells are put in code page 437 order.
struct RawFont {
  int width = 0, height = 0, count = 0;
  size_t glyph_bytes = 0;
  Bytes glyphs;  // count * glyph_bytes
  Bytes table;   // the Unicode table, empty when there is none
  bool utf8_table = false;
};

// The PSF1 header is four bytes, ending with the mode and the glyph height. Glyphs are always 8
// pixels wide, so each row is one byte and a glyph is height bytes. When the mode says there is a
// table, it is everything after the glyphs.
bool ReadPsf1(Bytes d, RawFont& f, std::string* error) {
  if (d.size() < 4) return Fail(error, "the PSF header is cut short");
  uint8_t mode = d[2];
  f.width = 8;
  f.height = d[3];
  f.count = (mode & kPsf1Mode512) ? 512 : 256;
  f.glyph_bytes = f.height;
  if (f.height == 0 || f.height > kMaxGlyphHeight)
    return Fail(error, "its glyph height is not usable");
  size_t need = static_cast<size_t>(f.count) * f.glyph_bytes;
  // The size is at least 4 here, so the subtraction cannot wrap.
  if (d.size() - 4 < need) return Fail(error, "the glyphs are cut short");
  f.glyphs = d.subspan(4, need);
  if (mode & kPsf1ModeHasTab) f.table = d.subspan(4 + need);
  return true;
}

bool ReadPsf2(Bytes d, RawFont& f, std::string* error) {
  if (d.size() < kPsf2HeaderSize) return Fail(error, "the PSF header is cut short");
  uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), size = Le32(d, 20),
           height = Le32(d, 24), width = Le32(d, 28);
  // The header's fields are little-endian words at fixed offsets; its header-size field says where
  // the glyphs begin.
  if (width == 0 || width > kMaxGlyphWidth || height == 0 || height > kMaxGlyphHeight)
    return Fail(error, "its glyph size is not usable");
  // Rows must be whole bytes. For example, width 9 and height 16 need 16 * 2 = 32 bytes per glyph.
  // With the limits above, the product cannot overflow.
  if (size != height * ((width + 7) / 8))
    return Fail(error, "its glyph size does not match its glyph bytes");
  if (count == 0 || count > 65536) return Fail(error, "its glyph count is not usable");
  // This check comes before the subtraction below so that it cannot wrap.
  if (header < kPsf2HeaderSize || header > d.size())
    return Fail(error, "the PSF header is cut short");
  size_t need = static_cast<size_t>(count) * size;
  if (d.size() - header < need) return Fail(error, "the glyphs are cut short");
  f.width = static_cast<int>(width);
  f.height = static_cast<int>(height);
  f.count = static_cast<int>(count);
  f.glyph_bytes = size;
  f.glyphs = d.subspan(header, need);
  if (flags & kPsf2HasUnicodeTable) f.table = d.subspan(header + need);
  // A PSF2 table is always UTF-8; a PSF1 table is 16-bit little-endian units.
  f.utf8_table = true;
  return true;
}

// One UTF-8 character of a PSF2 table at pos; 0xFFFFFFFF for a malformed one.
char32_t Utf8At(Bytes t, size_t& pos) {
  uint8_t b = t[pos++];
  // The lead byte's top bits give the number of continuation bytes. For example, E2 94 80 gives 2,
  // then (2 << 6) | 0x14 = 0x94, then (0x94 << 6) | 0 = 0x2500.
  int more = b < 0x80             ? 0
             : (b & 0xE0) == 0xC0 ? 1
             : (b & 0xF0) == 0xE0 ? 2
             : (b & 0xF8) == 0xF0 ? 3
                                  : -1;
  if (more < 0) return 0xFFFFFFFF;
  // 0x3F >> more keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation
  // bytes.
  char32_t cp = more == 0 ? b : b & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if (pos >= t.size() || (t[pos] & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = cp << 6 | (t[pos++] & 0x3F);
  }
  return cp;
}

// The first glyph the table names for each code point. Sequences (several
// code points drawn as one glyph) are skipped; a table cut short gives what
// it has.
std::unordered_map<char32_t, int> ReadTable(const RawFont& f) {
  std::unordered_map<char32_t, int> first;
  Bytes t = f.table;
  size_t pos = 0;
  // Each glyph's entry runs to a terminator (0xFF, or 0xFFFF in 16-bit tables). A 0xFE or 0xFFFE
  // marker starts the sequences, which last until that terminator.
  for (int g = 0; g < f.count && pos < t.size(); ++g) {
    bool in_sequence = false;
    for (;;) {
      char32_t cp;
      if (f.utf8_table) {
        if (pos >= t.size()) return first;
        if (t[pos] == 0xFF) {
          ++pos;
          break;
        }
        if (t[pos] == 0xFE) {
          ++pos;
          in_sequence = true;
          continue;
        }
        cp = Utf8At(t, pos);
      } else {
        if (t.size() - pos < 2) return first;
        cp = t[pos] | t[pos + 1] << 8;
        pos += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) {
          in_sequence = true;
          continue;
        }
      }
      // emplace never overwrites, so a code point named by several glyphs keeps the first.
      if (!in_sequence) first.emplace(cp, g);
    }
  }
  return first;
}

// The output grows as needed, up to one byte past the largest font.
bool Gunzip(Bytes data, std::vector<uint8_t>& out, std::string* error) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Fail(error, "the decompressor cannot start");
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  const char* why = nullptr;
  for (;;) {
    if (z.avail_out == 0) {
      size_t used = out.size();
      if (used > kMaxFontBytes) {
        why = "it is too large for a font";
        break;
      }
      // The buffer doubles from 64 KiB but stops at kMaxFontBytes + 1. Output that fills that
      // extra byte is caught as too large on the next pass.
      out.resize(std::min(std::max<size_t>(used * 2, 64 << 10), kMaxFontBytes + 1));
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(out.size() - used);
    }
    int r = inflate(&z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) break;
    // Z_BUF_ERROR with a full buffer only means more room is needed; anything else is damaged or
    // truncated input.
    if (r == Z_OK || (r == Z_BUF_ERROR && z.avail_out == 0)) continue;
    why = "its compressed data is damaged or cut short";
    break;
  }
  // This trims the buffer to the bytes actually produced, on success or failure.
  out.resize(z.total_out);
  inflateEnd(&z);
  return why ? Fail(error, why) : true;
}

}  // namespace

bool DecodeFont(Bytes data, Font& font, std::string* error) {
  std::vector<uint8_t> inflated;
  if (StartsWith(data, kGzipMagic)) {
    if (!Gunzip(data, inflated, error)) return false;
    data = inflated;
  }
  // This also catches uncompressed files over the limit.
  if (data.size() > kMaxFontBytes) return Fail(error, "it is too large for a font");
  if (LooksLikeTrueType(data)) return DecodeTrueTypeFont(data, font, error);

  RawFont raw;
  if (StartsWith(data, kPsf1Magic)) {
    if (!ReadPsf1(data, raw, error)) return false;
  } else if (StartsWith(data, kPsf2Magic)) {
    if (!ReadPsf2(data, raw, error)) return false;
  } else {
    return Fail(error, "it is not a PSF font");
  }

  int map[256];
  // A character beyond the font's glyph count starts unmapped and is drawn blank unless the table
  // names a glyph for it.
  for (int c = 0; c < 256; ++c) map[c] = c < raw.count ? c : -1;
  if (!raw.table.empty()) {
    auto first = ReadTable(raw);
    for (int c = 0; c < 256; ++c)
      if (auto it = first.find(pc::kCp437Glyph[c]); it != first.end()) map[c] = it->second;
  }

  font.width = raw.width;
  font.height = raw.height;
  font.row_bytes = (raw.width + 7) / 8;
  // glyph_bytes equals height * row_bytes for both formats, which matches the stride that
  // Font::Glyph uses.
  font.bits.assign(256 * raw.glyph_bytes, 0);  // a glyph the font lacks stays blank
  for (int c = 0; c < 256; ++c)
    if (map[c] >= 0)
      std::memcpy(font.bits.data() + c * raw.glyph_bytes,
                  raw.glyphs.data() + static_cast<size_t>(map[c]) * raw.glyph_bytes,
                  raw.glyph_bytes);
  return true;
}

bool LoadFont(const std::string& path, Font& font, std::string* error) {
  if (path.empty()) {
    struct stat st {};
    // A VGA font that is absent or fails to decode falls back silently; only the default font's
    // error reaches the caller.
    if (::stat(kVgaFontPath, &st) == 0 && LoadFont(kVgaFontPath, font, nullptr)) return true;
    return LoadFont(kDefaultFontPath, font, error);
  }
  // As screen files are read: a FIFO or a device is never opened for reading
  // in earnest, and nothing larger than a font can be is read.
  std::vector<uint8_t> data;
  std::string why;
  if (!ReadRegularFile(path, kMaxFontBytes, data, &why)) {
    if (error) *error = "cannot open the font file '" + Printable(path) + "': " + why;
    return false;
  }
  if (DecodeFont(data, font, &why)) return true;
  if (error) *error = "the font file '" + Printable(path) + "' is not usable: " + why;
  return false;
}

}  // namespace pc::pixels

// The PSF font reader on any bytes: plain, and the same bytes gzip-compressed
// (so the decompressor's output reaches the reader too). Both forms give the
// same glyphs or are both refused; a font it accepts is drawn once, so a size
// it let through must hold.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/psf_font.h"

namespace {

void DrawAll(const pc::pixels::Font& font) {
  pc::hostkit::ScreenImage screen;
  // Every glyph has the same size: a few cells (the ninth-column range and
  // both ends of the table among them) reach every kind of read.
  const uint8_t chars[] = {0x00, 0x41, 0xB3, 0xC0, 0xC4, 0xDF, 0xE0, 0xFF};
  screen.cols = 4, screen.rows = 2;
  screen.cells.clear();
  for (uint8_t c : chars) screen.cells.push_back(static_cast<uint16_t>(0x9F00 | c));
  screen.cursor_visible = true;
  screen.cursor_start = 0, screen.cursor_end = 31, screen.cursor_lines = 16;
  pc::pixels::RgbImage img;
  pc::pixels::RenderPixels(screen, font, {.border = 2}, true, true, img);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::pixels::Font font;
  const bool plain_ok = pc::pixels::DecodeFont({data, size}, font, nullptr);
  if (plain_ok) DrawAll(font);

  std::vector<uint8_t> gz(compressBound(static_cast<uLong>(size)) + 32);
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = gz.data();
  z.avail_out = static_cast<uInt>(gz.size());
  deflate(&z, Z_FINISH);
  gz.resize(z.total_out);
  deflateEnd(&z);
  pc::pixels::Font unzipped;
  const bool gz_ok = pc::pixels::DecodeFont(gz, unzipped, nullptr);
  if (gz_ok) DrawAll(unzipped);
  // Bytes that are gzip data already are a font only once unpacked.
  const bool already_gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  if (!already_gzip && gz_ok != plain_ok) std::abort();
  if (!already_gzip && gz_ok &&
      (unzipped.width != font.width || unzipped.height != font.height ||
       unzipped.row_bytes != font.row_bytes || unzipped.bits != font.bits))
    std::abort();
  return 0;
}

/*
 * Turns a parsed formats::Picture into the viewer's forms: the drawn Picture of attribute words
 * with exact colours beside them (and back), plain or SGR-coloured terminal text, and RGB or
 * palette pixel images. ReadFormatPicture parses only the bytes before the SAUCE record, guided by
 * its hints. Both pixel forms go through one template, DrawFormatPicture, whose target decides the
 * pixel size and how a cell colour becomes a pixel value; the indexed form first assigns palette
 * entries to the 24-bit colours so the drawing finds each one. FormatInfoLines gives the --info
 * lines for a file.
 */
#include "viewer/format_picture.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "formats/readers.h"
#include "pc/cp437.h"
#include "pc/pc.h"

namespace viewer {

namespace {

using formats::Cell;
using formats::Color;

using pc::hostkit::Rgb;
using pc::terminal::ColorDepth;

// SGR parameter 5 turns blinking on.
constexpr int kSgrBlink = 5;
// SGR's extended colours: 38 (foreground) or 48, then 5 and an index or 2 and RGB.
constexpr int kSgrFgExtended = 38, kSgrBgExtended = 48, kSgrIndexed = 5, kSgrRgb = 2;
// The palette entries of 256 a picture may take: 0-15 are redefined by themes.
constexpr int kFirstFixed256 = 16;

// The squared RGB distance, only compared, so no root is taken; the largest, 3 x 255 x 255 =
// 195075, fits an int.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// With a strict comparison, ties keep the lowest entry.
int Nearest256(Rgb c) {
  int best = kFirstFixed256, best_d = INT32_MAX;
  for (int i = kFirstFixed256; i < 256; ++i) {
    const int d = Distance(c, pc::terminal::Xterm256Rgb(i));
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

int NearestVga(Rgb c) {
  int best = 0, best_d = INT32_MAX;
  for (int i = 0; i < 16; ++i) {
    const int d = Distance(c, pc::hostkit::kVgaRgb[i]);
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// Palette colours of a picture without its own palette keep their four bits, so the terminal's own
// palette applies. Others are taken as RGB and written for the depth: orange (255, 128, 0) as a
// foreground at TrueColor gives 38;2;255;128;0, at 256 colours 38;5 and the nearest entry from 16
// up, at 16 the nearest VGA colour.
void AppendColor(std::vector<int>& params, ColorDepth depth, bool fg, Color c,
                 const formats::Picture& p) {
  if (!formats::IsRgb(c) && !p.own_palette) {
    pc::terminal::AppendColorParams(params, depth, fg, static_cast<int>(c & 15));
    return;
  }
  const Rgb rgb = p.RgbOf(c);
  switch (depth) {
    case ColorDepth::TrueColor:
      params.insert(params.end(),
                    {fg ? kSgrFgExtended : kSgrBgExtended, kSgrRgb, rgb.r, rgb.g, rgb.b});
      break;
    case ColorDepth::Palette256:
      params.insert(params.end(),
                    {fg ? kSgrFgExtended : kSgrBgExtended, kSgrIndexed, Nearest256(rgb)});
      break;
    case ColorDepth::Palette16:
      pc::terminal::AppendColorParams(params, depth, fg, NearestVga(rgb));
      break;
  }
}

uint8_t GlyphOf(const Cell& c) {
  const auto ch = static_cast<uint8_t>(c.ch);
  // Bytes 0 and 255 are drawn as spaces, here and in the text.
  return ch == 0 || ch == 255 ? ' ' : ch;
}

// Lets coloured text keep a trailing cell whose background shows, and trim one that is black.
bool IsBlack(const formats::Picture& p, Color c) {
  const Rgb rgb = p.RgbOf(c);
  return rgb.r == 0 && rgb.g == 0 && rgb.b == 0;
}

void AppendSgr(std::string& out, const std::vector<int>& params) {
  out += "\x1b[";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(params[i]);
  }
  out += 'm';
}

// The VGA repeats a glyph's eighth column into the ninth only for the
// line-drawing characters C0h-DFh, so that their lines join.
bool RepeatsEighthColumn(uint8_t ch) {
  return ch >= 0xC0 && ch <= 0xDF;
}

void PutRgb(uint8_t* px, Rgb c) {
  px[0] = c.r, px[1] = c.g, px[2] = c.b;
}

}  // namespace

formats::SauceHints HintsOf(const formats::SauceInfo& sauce) {
  formats::SauceHints h;
  // Only a record that was found counts as present; the other fields are copied either way.
  h.present = sauce.status == formats::SauceStatus::Found;
  h.data_type = sauce.record.data_type;
  h.file_type = sauce.record.file_type;
  h.tinfo1 = sauce.record.tinfo[0];
  h.tinfo2 = sauce.record.tinfo[1];
  h.flags = sauce.record.flags;
  return h;
}

bool ReadFormatPicture(const ScreenFile& file, formats::Picture& picture, int width) {
  const formats::SauceHints hints = HintsOf(file.sauce);
  // content_end keeps the SAUCE record out of the art; the min keeps the view inside the bytes.
  const size_t end = std::min<uint64_t>(file.sauce.content_end, file.bytes.size());
  const formats::Bytes data(file.bytes.data(), end);
  const formats::Format format = formats::DetectFormat(data, hints, file.path);
  std::string error;
  // A binary picture with a width given uses it; a Stream format gives false, as there is no
  // picture to read from it here.
  if (format == formats::Format::Bin && width > 0)
    return formats::ReadBin(data, hints, width, picture, error);
  return format != formats::Format::Stream &&
         formats::ReadPicture(format, data, hints, picture, error);
}

Picture ToDrawnPicture(const formats::Picture& art) {
  Picture p;
  p.cols = art.width;
  // At least one row, so an empty picture still has a screen line.
  p.rows = std::max(formats::UsedRows(art), 1);
  p.blink = !art.ice;
  const size_t count = static_cast<size_t>(p.rows) * static_cast<size_t>(p.cols);
  p.cells.assign(count, static_cast<uint16_t>(0x0700 | ' '));
  p.colors.assign(count, 0);
  auto index = [&art](Color c) {
    return !formats::IsRgb(c) && !art.own_palette ? static_cast<int>(c & 15)
                                                  : NearestVga(art.RgbOf(c));
  };
  auto exact = [&art](Color c) {
    const Rgb rgb = art.RgbOf(c);
    return pc::kTrueColorBit | uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
  };
  // Each cell's word is the attribute over the glyph: background 12 with blinking on keeps 12 & 7
  // = 4, foreground 14 and a blinking cell give 0x80 | 0x40 | 0x0E = 0xCE, so 'A' is 0xCE41. The
  // exact RGB of both colours goes beside it in colors.
  for (int r = 0; r < p.rows && r < art.rows; ++r)
    for (int c = 0; c < p.cols; ++c) {
      const Cell& cell = art.At(c, r);
      int bg = index(cell.bg);
      // Without bright backgrounds bit 7 blinks: the background keeps to 8.
      if (p.blink) bg &= 7;
      const int attr = bg << 4 | index(cell.fg) | (p.blink && cell.blink ? 0x80 : 0);
      const size_t at =
          static_cast<size_t>(r) * static_cast<size_t>(p.cols) + static_cast<size_t>(c);
      p.cells[at] = static_cast<uint16_t>(attr << 8 | GlyphOf(cell));
      p.colors[at] = pc::TrueColorCell(exact(cell.fg), exact(cell.bg));
    }
  // The cursor rests below the last row.
  p.cursor_row = p.rows;
  return p;
}

// The attribute word goes back through AttrCell; a colour whose half of colors (foreground low,
// background high) has kTrueColorBit set replaces it with that exact RGB.
formats::Picture FromDrawnPicture(const viewer::Picture& drawn) {
  formats::Picture p;
  p.format = "ANSI";
  formats::StartPicture(p, drawn.cols);
  p.ice = !drawn.blink;
  formats::GrowTo(p, drawn.rows);
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.width; ++c) {
      const uint16_t v = drawn.Cell(c, r);
      Cell cell = formats::AttrCell(static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8),
                                    !drawn.blink);
      const uint64_t colors = drawn.Colors(c, r);
      if (const auto fg = static_cast<uint32_t>(colors); fg & pc::kTrueColorBit)
        cell.fg = formats::kRgbBit | (fg & 0xFFFFFF);
      if (const auto bg = static_cast<uint32_t>(colors >> 32); bg & pc::kTrueColorBit)
        cell.bg = formats::kRgbBit | (bg & 0xFFFFFF);
      p.cells[static_cast<size_t>(r) * static_cast<size_t>(p.width) + static_cast<size_t>(c)] =
          cell;
    }
  return p;
}

std::string FormatPictureText(const formats::Picture& p, std::optional<ColorDepth> depth) {
  std::string out;
  const int rows = formats::UsedRows(p);
  for (int r = 0; r < rows; ++r) {
    // end is one past the last non-space cell, or, with colours, the last cell with a non-black
    // background, so trailing blanks are not written.
    int end = 0;
    for (int c = 0; c < p.width; ++c) {
      const Cell& cell = p.At(c, r);
      if (GlyphOf(cell) != ' ' || (depth && !IsBlack(p, cell.bg))) end = c + 1;
    }
    bool started = false, blink = false;
    Color fg = 0, bg = 0;
    for (int c = 0; c < end; ++c) {
      const Cell& cell = p.At(c, r);
      // An SGR is written only where a colour or blinking changes. Each row starts with a reset
      // (0) and both colours, and a cell that stops blinking also resets and restates both
      // colours; a coloured row ends with a reset, so each row stands alone.
      if (depth && (!started || cell.fg != fg || cell.bg != bg || cell.blink != blink)) {
        std::vector<int> params;
        const bool reset = !started || (blink && !cell.blink);
        if (reset) params.push_back(0);
        if (reset || cell.fg != fg) AppendColor(params, *depth, true, cell.fg, p);
        if (reset || cell.bg != bg) AppendColor(params, *depth, false, cell.bg, p);
        if (cell.blink && (reset || !blink)) params.push_back(kSgrBlink);
        AppendSgr(out, params);
        started = true;
        fg = cell.fg, bg = cell.bg, blink = cell.blink;
      }
      pc::AppendUtf8(out, pc::kCp437Glyph[GlyphOf(cell)]);
    }
    if (depth && end > 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

namespace {

// Draws the used rows through `put(px, colour, row bits, width)`, each pixel
// `bytes` wide: RGB or palette entries.
template <int kBytes, class Target>
void DrawFormatPicture(const formats::Picture& p, const pc::pixels::Font& font, bool nine_dots,
                       Target& out) {
  // A font of the file's own is 8 dots wide with one byte per glyph row; otherwise the given pixel
  // font is used.
  const bool own = !p.font.IsDefault();
  const int glyph_w = own ? 8 : font.width, glyph_h = own ? p.font.height : font.height;
  // Nine-dot cells only for 8-dot glyphs: 80 columns of 16-line glyphs give 720 pixels a row of
  // cells, 16 high.
  const int cw = glyph_w + (nine_dots && glyph_w == 8 ? 1 : 0);
  const int rows = std::max(formats::UsedRows(p), 1);
  // The whole image starts as zeros, so pixels of rows beyond p.rows stay entry 0 or black.
  uint8_t* const base = out.Resize(p.width * cw, rows * glyph_h);
  out.Cells(cw, glyph_h);
  const size_t stride = static_cast<size_t>(p.width) * static_cast<size_t>(cw) * kBytes;
  for (int r = 0; r < std::min(rows, p.rows); ++r) {
    for (int c = 0; c < p.width; ++c) {
      const Cell& cell = p.At(c, r);
      const auto fg = out.ColourOf(cell.fg), bg = out.ColourOf(cell.bg);
      const auto ch = static_cast<uint8_t>(cell.ch);
      const uint8_t* glyph = own ? p.font.Glyph(cell.ch) : font.Glyph(ch);
      const int row_bytes = own ? 1 : font.row_bytes;
      const bool ninth = cw > glyph_w && RepeatsEighthColumn(ch);
      uint8_t* cell_px =
          base + static_cast<size_t>(r) * glyph_h * stride + static_cast<size_t>(c) * cw * kBytes;
      for (int y = 0; y < glyph_h; ++y) {
        uint8_t* px = cell_px + y * stride;
        const uint8_t* bits = glyph + y * row_bytes;
        // A glyph row wider than 8 dots is drawn a byte at a time, the last byte only as far as
        // the width.
        for (int x = 0; x < glyph_w; x += 8)
          out.PutRow(px + x * kBytes, bits[x >> 3], std::min(glyph_w - x, 8), fg, bg);
        // The ninth column repeats bit 0, the eighth dot, for line-drawing glyphs; other glyphs
        // get the background.
        if (cw > glyph_w) out.Put(px + glyph_w * kBytes, ninth && (bits[0] & 1) ? fg : bg);
      }
    }
  }
}

// Three bytes a pixel, each colour through the picture's RgbOf.
struct RgbTarget {
  const formats::Picture& p;
  pc::pixels::RgbImage& out;
  uint8_t* Resize(int width, int height) {
    out.width = width, out.height = height;
    out.rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    return out.rgb.data();
  }
  static void Cells(int, int) {}
  Rgb ColourOf(formats::Color c) const { return p.RgbOf(c); }
  static void Put(uint8_t* px, Rgb c) { PutRgb(px, c); }
  static void PutRow(uint8_t* px, uint8_t bits, int width, Rgb fg, Rgb bg) {
    for (int x = 0; x < width; ++x, px += 3) PutRgb(px, (bits >> (7 - x)) & 1 ? fg : bg);
  }
};

// The 16 palette colours keep their entries; a 24-bit colour must already be in rgb_entries, as
// at() throws otherwise.
struct IndexTarget {
  const formats::Picture& p;
  pc::pixels::IndexedImage& out;
  // The entries of the picture's 24-bit colours, after its 16.
  std::unordered_map<formats::Color, uint8_t> rgb_entries;
  uint8_t* Resize(int width, int height) {
    out.width = width, out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return out.pixels.data();
  }
  void Cells(int width, int height) { out.cell_width = width, out.cell_height = height; }
  uint8_t ColourOf(formats::Color c) const {
    return formats::IsRgb(c) ? rgb_entries.at(c) : static_cast<uint8_t>(c & 15);
  }
  static void Put(uint8_t* px, uint8_t c) { *px = c; }
  static void PutRow(uint8_t* px, uint8_t bits, int width, uint8_t fg, uint8_t bg) {
    pc::pixels::PutGlyphRow(px, bits, width, fg, bg);
  }
};

}  // namespace

void FormatPicturePixels(const formats::Picture& p, const pc::pixels::Font& font, bool nine_dots,
                         pc::pixels::RgbImage& out) {
  RgbTarget target{p, out};
  DrawFormatPicture<3>(p, font, nine_dots, target);
}

bool FormatPictureIndexed(const formats::Picture& p, const pc::pixels::Font& font, bool nine_dots,
                          pc::pixels::IndexedImage& out) {
  IndexTarget target{p, out, {}};
  // The picture's palette comes first; each new 24-bit colour of the drawn rows takes the next
  // entry. With 16 entries, 240 different colours fill all 256, and a 241st gives false before
  // anything is drawn.
  out.palette.assign(p.palette.begin(), p.palette.end());
  // The same rows DrawFormatPicture draws, so every colour it meets has its entry.
  const int rows = std::min(std::max(formats::UsedRows(p), 1), p.rows);
  for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(p.width); ++i)
    for (const formats::Color c : {p.cells[i].fg, p.cells[i].bg}) {
      if (!formats::IsRgb(c) || target.rgb_entries.count(c)) continue;
      if (out.palette.size() == 256) return false;
      target.rgb_entries.emplace(c, static_cast<uint8_t>(out.palette.size()));
      out.palette.push_back(p.RgbOf(c));
    }
  DrawFormatPicture<1>(p, font, nine_dots, target);
  return true;
}

std::string FormatInfoLines(const std::string& path) {
  ScreenFile file;
  std::string error;
  formats::Picture p;
  // Any failure to load or parse, a Stream format included, gives no lines.
  if (!LoadScreenFile(path, file, error) || !ReadFormatPicture(file, p)) return "";
  std::string out = "Format: " + std::string(p.format) + ", " + std::to_string(p.width) + " x " +
                    std::to_string(formats::UsedRows(p)) + "\n";
  // Every cell is looked at, not only the used rows; with 24-bit colour the line says nothing of
  // blinking or iCE.
  const bool rgb = std::any_of(p.cells.begin(), p.cells.end(), [](const Cell& c) {
    return formats::IsRgb(c.fg) || formats::IsRgb(c.bg);
  });
  out += std::string("Colours: ") +
         (rgb             ? "24-bit"
          : p.own_palette ? "the file's own palette"
                          : "the VGA palette") +
         (rgb     ? ""
          : p.ice ? ", 16 backgrounds (iCE)"
                  : ", blinking") +
         "\n";
  if (!p.font.IsDefault())
    out += "Font: the file's own, 8 x " + std::to_string(p.font.height) + ", " +
           std::to_string(p.font.glyphs) + " glyphs\n";
  for (const std::string& note : p.notes) out += "Note: " + note + "\n";
  return out;
}

}  // namespace viewer

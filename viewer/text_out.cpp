/*
 * Turns a picture's drawn rows into text. Each cell goes through LookOf to get a glyph and
 * colours, each row is cut after its last visible cell, and the glyphs are written as UTF-8 from
 * code page 437. With a colour depth, an SGR sequence is written only where the foreground,
 * background or blink changes. Without one, only the glyphs are written.
 */
#include "viewer/text_out.h"

#include <vector>

#include "pc/cp437.h"
#include "pc/hostkit/display.h"

namespace viewer {

namespace {

using pc::hostkit::CellLook;

// SGR 5: the cell blinks (attribute bit 7 while blinking is on).
constexpr int kSgrBlink = 5;

bool ShowsNothing(const CellLook& look) {
  return look.ch == ' ' && look.bg == 0;
}

void AppendSgr(std::string& out, const std::vector<int>& params) {
  out += "\x1b[";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i > 0) out += ';';
    out += std::to_string(params[i]);
  }
  out += 'm';
}

}  // namespace

std::string PictureText(const Picture& p, std::optional<pc::terminal::ColorDepth> depth) {
  std::string out;
  const int rows = DrawnRows(p);
  std::vector<CellLook> line(static_cast<size_t>(p.cols));
  std::vector<bool> blinks(static_cast<size_t>(p.cols));
  for (int r = 0; r < rows; ++r) {
    int end = 0;
    for (int c = 0; c < p.cols; ++c) {
      const uint16_t cell = p.Cell(c, r);
      line[static_cast<size_t>(c)] = pc::hostkit::LookOf(cell, p.blink, true);
      // A cell blinks only while blinking is on and its attribute bit 7 is set.
      blinks[static_cast<size_t>(c)] = p.blink && (cell & 0x8000) != 0;
      // Plain text drops trailing blanks whatever their colour.
      const CellLook& look = line[static_cast<size_t>(c)];
      // With colours, a space on a coloured background still counts as visible.
      if (depth ? !ShowsNothing(look) : look.ch != ' ') end = c + 1;
    }
    // -1 never equals a real colour, so the first cell of a row always sets both colours.
    int fg = -1, bg = -1;
    bool blink = false;
    for (int c = 0; c < end; ++c) {
      const CellLook& look = line[static_cast<size_t>(c)];
      const bool b = blinks[static_cast<size_t>(c)];
      if (depth && (look.fg != fg || look.bg != bg || b != blink || c == 0)) {
        std::vector<int> params;
        // Each row starts from a reset, and a reset also ends blinking. Setting fg and bg to -1
        // forces both colours to be sent again after it.
        if (c == 0 || (blink && !b)) {
          params.push_back(0);
          fg = bg = -1;
        }
        if (look.fg != fg) pc::terminal::AppendColorParams(params, *depth, true, look.fg);
        if (look.bg != bg) pc::terminal::AppendColorParams(params, *depth, false, look.bg);
        if (b && !blink) params.push_back(kSgrBlink);
        AppendSgr(out, params);
        fg = look.fg;
        bg = look.bg;
        blink = b;
      }
      pc::AppendUtf8(out, pc::kCp437Glyph[look.ch]);
    }
    // Only a row that wrote something needs the closing reset.
    if (depth && end > 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace viewer

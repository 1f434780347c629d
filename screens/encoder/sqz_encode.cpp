/*
 * Turns editable screen sources into squeezed screen records and packs records into a library
 * image. ParseScreenSource fills a Screen from settings lines followed by framed text and colors
 * blocks. The text block sets each cell's character (low byte) and the colors block its attribute
 * (high byte). EncodeRecord compresses the cells with EncodeCells and writes a 36-byte header of
 * geometry and menu settings ahead of the little-endian word stream. BuildLibrary normalises and
 * sorts named records, fills a fixed 100-slot directory with name, BCD offset and length, and
 * appends the records in directory order.
 */
#include "screens/encoder/sqz_encode.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "pc/cp437.h"

namespace sqz {

namespace {

// Writes the low 16 bits of v little-endian at a position already inside out; higher bits are
// dropped, so 0x1234 becomes 34h 12h.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Decodes one UTF-8 code point; false on a malformed sequence.
bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  auto b = static_cast<uint8_t>(s[i]);
  // The lead byte gives the number of continuation bytes: for example C3h matches 110xxxxx, so one
  // follows.
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  // The whole sequence must fit in s; on any failure i is left at the lead byte.
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
  // 3Fh shifted right by the continuation count keeps the lead byte's payload bits (1Fh, 0Fh or
  // 07h); for C3h A9h that gives 03h, then 03h << 6 | 29h = E9h.
  cp = extra == 0 ? b : (b & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) return false;
    cp = cp << 6 | (c & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return true;
}

// The cell character a source draws with a glyph: the printable ASCII
// characters, the IBM pictures of 01h-1Fh and 7Fh-FEh as the PC shows them,
// and FFh as a no-break space; -1 for a code point code page 437 has no
// picture of.
int GlyphToCp437(uint32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp == 0x00A0) return 0xFF;
  // Linear search of the glyph table over 1 to 254; the first matching entry wins, and 0 and FFh
  // are never returned from it.
  for (int i = 1; i < 255; ++i)
    if (pc::kCp437Glyph[i] == cp) return i;
  return -1;
}

// Splits on whitespace; a word starting with '#' ends the line, so trailing comments drop out,
// while a '#' inside a word stays part of it.
std::vector<std::string> SplitWords(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    if (w[0] == '#') break;
    words.push_back(w);
  }
  return words;
}

// The whole word must be consumed, so "12x" fails; stoi throws when there are no digits or the
// value overflows int, and that also yields false.
bool ParseInt(const std::string& s, int base, int lo, int hi, int& out) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used, base);
    if (used != s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Type 5 and any other unlisted type get 0.
int FullScreenRows(int type) {
  switch (type) {
    case 1:
      return 24;
    case 2:
      return 25;
    case 3:
      return 43;
    case 4:
      return 50;
    case 6:
      return 66;
    default:
      return 0;
  }
}

// A window's height comes from its bounds; a type with no full-screen row count falls back to 25.
int Screen::Height() const {
  if (type == 0) return bottom - top + 1;
  int full = FullScreenRows(type);
  return full != 0 ? full : 25;
}

// Stream words: FF00h|n then a cell for a repeat of n, a bare count n then n literal cells, or a
// plain cell on its own. Cells whose attribute is 00h or FFh have the same high byte as those
// control words, so they only ever appear inside a repeat or a literal block.
std::vector<uint16_t> EncodeCells(const std::vector<uint16_t>& cells, size_t row_width) {
  std::vector<uint16_t> words;
  const size_t n = cells.size();
  // With no row width the whole vector is one segment; the max with 1 keeps the step non-zero.
  const size_t seg = row_width ? row_width : std::max<size_t>(n, 1);
  for (size_t start = 0; start < n; start += seg) {
    const size_t end = std::min(n, start + seg);
    // A run is capped at 255 so its length fits in the low byte, and it stops at the segment end.
    auto run_at = [&](size_t i) {
      size_t j = i;
      while (j < end && j - i < 255 && cells[j] == cells[i]) ++j;
      return j - i;
    };
    auto special = [&](size_t i) {
      uint8_t attr = static_cast<uint8_t>(cells[i] >> 8);
      return attr == 0x00 || attr == 0xFF;
    };
    size_t i = start;
    while (i < end) {
      size_t run = run_at(i);
      // Two plain cells cost two words either way, so a pair is only repeated when it is special:
      // repeat is 2 words against 3 for a literal block.
      if (run >= 3 || (run == 2 && special(i))) {
        words.push_back(static_cast<uint16_t>(0xFF00 | run));
        words.push_back(cells[i]);
        i += run;
      } else if (special(i)) {
        size_t j = i;
        while (j < end && j - i < 255 && special(j) && run_at(j) < 2) ++j;
        words.push_back(static_cast<uint16_t>(j - i));
        words.insert(words.end(), cells.begin() + static_cast<std::ptrdiff_t>(i),
                     cells.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
      } else {
        words.push_back(cells[i++]);
      }
    }
  }
  return words;
}

std::vector<uint8_t> EncodeRecord(const Screen& s) {
  // Window rows are encoded so no step crosses a row; full screens are one segment.
  std::vector<uint16_t> words =
      EncodeCells(s.cells, s.type == 0 ? static_cast<size_t>(s.Width()) : 0);
  constexpr size_t kHeader = 36;
  std::vector<uint8_t> out(kHeader, 0);
  const size_t stream_bytes = words.size() * 2;
  out[0] = 'S';
  out[1] = 4;
  Put16(out, 2, kHeader);
  Put16(out, 4, static_cast<uint32_t>(stream_bytes));
  // Points just past the stream, so the field area is empty; bytes 10 to 20 stay zero.
  Put16(out, 6, static_cast<uint32_t>(kHeader + stream_bytes));  // field area, empty
  Put16(out, 8, 0);
  out[21] = static_cast<uint8_t>(s.type);
  out[22] = static_cast<uint8_t>(s.top);
  out[23] = static_cast<uint8_t>(s.left);
  out[24] = static_cast<uint8_t>(s.bottom);
  out[25] = static_cast<uint8_t>(s.right);
  out[26] = s.border;
  out[27] = s.bright ? 1 : 0;
  out[28] = static_cast<uint8_t>(s.mtop);
  out[29] = static_cast<uint8_t>(s.mleft);
  out[30] = static_cast<uint8_t>(s.mbottom);
  out[31] = static_cast<uint8_t>(s.mright);
  out[32] = s.menu ? 1 : 0;
  out[33] = s.hi;
  out[34] = s.rows;
  out[35] = 0xFF;
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

// Two decimal digits per byte, last byte first: 1546 becomes 00h 15h 46h; only the low six decimal
// digits are kept.
void PutBcd(uint8_t* out, uint32_t value) {
  for (int i = 2; i >= 0; --i) {
    uint32_t two = value % 100;
    value /= 100;
    out[i] = static_cast<uint8_t>((two / 10) << 4 | (two % 10));
  }
}

std::vector<uint8_t> BuildLibrary(std::vector<std::pair<std::string, std::vector<uint8_t>>> records,
                                  std::string_view stamp) {
  // Records start after the 46-byte header and 100 slots of 15 bytes, at offset 1546.
  constexpr size_t kDir = 46, kSlot = 15, kRecords = kDir + 100 * kSlot;
  for (auto& r : records) {
    // Names are padded with spaces or cut to 8 bytes and ASCII letters upper-cased before sorting,
    // so sorting compares the stored form.
    r.first.resize(8, ' ');
    for (char& c : r.first)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  std::vector<uint8_t> out(kRecords, 0);
  out[0] = 2;
  out[1] = 'S';
  out[2] = 'L';
  out[3] = 2;
  out[4] = 17;
  // Up to 17 stamp bytes are copied; a shorter stamp leaves the rest zero.
  for (size_t i = 0; i < 17 && i < stamp.size(); ++i) out[5 + i] = static_cast<uint8_t>(stamp[i]);
  Put16(out, 22, static_cast<uint32_t>(std::min<size_t>(records.size(), 100)));
  Put16(out, 28, 100 * kSlot);
  // Records past the hundredth are dropped. Each slot holds 8 name bytes, the record's offset as
  // BCD (out.size() before the record is appended) and its 16-bit length at slot byte 11.
  for (size_t i = 0; i < records.size() && i < 100; ++i) {
    uint8_t* slot = out.data() + kDir + i * kSlot;
    std::copy_n(records[i].first.begin(), 8, slot);
    PutBcd(slot + 8, static_cast<uint32_t>(out.size()));
    Put16(out, kDir + i * kSlot + 11, static_cast<uint32_t>(records[i].second.size()));
    out.insert(out.end(), records[i].second.begin(), records[i].second.end());
  }
  return out;
}

bool ParseScreenSource(std::string_view text, Screen& out, std::string& error) {
  out = Screen{};
  std::map<uint32_t, uint8_t> attrs;  // colour key -> attribute
  std::map<uint32_t, uint8_t> chars;  // placeholder -> character
  std::vector<std::string> lines;
  // Running to p == size keeps a last line without a newline; a final newline adds an empty line,
  // which is skipped as blank.
  for (size_t p = 0; p <= text.size();) {
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) e = text.size();
    std::string_view l = text.substr(p, e - p);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.emplace_back(l);
    p = e + 1;
  }
  auto fail = [&](size_t line, const std::string& why) {
    // Errors count lines from 1.
    error = "line " + std::to_string(line + 1) + ": " + why;
    return false;
  };
  bool have_shape = false;
  size_t i = 0;
  // A block of framed rows: each row between '|' and '|', exactly Width() code points.
  auto read_block = [&](bool colours) -> bool {
    const int w = out.Width(), h = out.Height();
    for (int r = 0; r < h; ++r, ++i) {
      if (i >= lines.size()) return fail(i, "expected " + std::to_string(h) + " rows");
      const std::string& l = lines[i];
      // The first and last '|' frame the body, so a '|' inside a row is content.
      size_t a = l.find('|'), b = l.rfind('|');
      if (a == std::string::npos || b == a) return fail(i, "row must be framed by '|'");
      std::string_view body = std::string_view(l).substr(a + 1, b - a - 1);
      int col = 0;
      for (size_t k = 0; k < body.size(); ++col) {
        uint32_t cp = 0;
        if (!NextCodePoint(body, k, cp)) return fail(i, "bad UTF-8");
        if (col >= w) return fail(i, "row longer than " + std::to_string(w));
        uint16_t& cell = out.cells[static_cast<size_t>(r * w + col)];
        if (colours) {
          auto it = attrs.find(cp);
          if (it == attrs.end())
            return fail(i, "colour key not declared at column " + std::to_string(col + 1));
          // Only the high byte changes and only the low byte at 481, so text and colors blocks may
          // come in either order; cells start as 0720h.
          cell = static_cast<uint16_t>((cell & 0x00FF) | it->second << 8);
        } else {
          auto it = chars.find(cp);
          // A declared char placeholder takes precedence over the glyph lookup; keys and chars
          // must be declared before the block that uses them.
          int c = it != chars.end() ? it->second : GlyphToCp437(cp);
          if (c < 0) return fail(i, "no CP437 character at column " + std::to_string(col + 1));
          cell = static_cast<uint16_t>((cell & 0xFF00) | c);
        }
      }
      if (col != w)
        return fail(i, "row has " + std::to_string(col) + " columns, not " + std::to_string(w));
    }
    return true;
  };
  bool have_text = false, have_colours = false;
  for (; i < lines.size();) {
    std::vector<std::string> wds = SplitWords(lines[i]);
    if (wds.empty()) {
      ++i;
      continue;
    }
    const std::string& k = wds[0];
    // Needs exactly n values after the keyword, each in lo..hi in the given base.
    auto nums = [&](size_t n, int base, int lo, int hi, std::vector<int>& v) {
      if (wds.size() != n + 1) return false;
      v.resize(n);
      for (size_t j = 0; j < n; ++j)
        if (!ParseInt(wds[j + 1], base, lo, hi, v[j])) return false;
      return true;
    };
    std::vector<int> v;
    // A name longer than 8 falls through to the "unknown or malformed line" error.
    if (k == "name" && wds.size() == 2 && wds[1].size() <= 8) {
      out.name = wds[1];
    } else if (k == "symbol" && wds.size() == 2) {
      out.symbol = wds[1];
    } else if (k == "window" && nums(4, 10, 1, 255, v)) {
      out.type = 0;
      out.left = v[0], out.top = v[1], out.right = v[2], out.bottom = v[3];
      if (out.left > out.right || out.top > out.bottom) return fail(i, "empty window");
      have_shape = true;
    } else if (k == "full" && nums(1, 10, 24, 66, v)) {
      static const std::map<int, int> kTypes = {{24, 1}, {25, 2}, {43, 3}, {50, 4}, {66, 6}};
      auto t = kTypes.find(v[0]);
      if (t == kTypes.end()) return fail(i, "full screens have 24, 25, 43, 50 or 66 rows");
      out.type = t->second;
      // A 24-row screen starts at row 2, the others at row 1; for 43 rows bottom becomes 43.
      out.top = out.type == 1 ? 2 : 1, out.left = 1, out.right = 80;
      out.bottom = out.top + out.Height() - 1;
      have_shape = true;
    } else if (k == "border" && nums(1, 10, 0, 15, v)) {
      out.border = static_cast<uint8_t>(v[0]);
    } else if (k == "bright" && nums(1, 10, 0, 1, v)) {
      out.bright = v[0] == 1;
    } else if (k == "rows" && nums(1, 10, 1, 255, v)) {
      out.rows = static_cast<uint8_t>(v[0]);
    } else if (k == "menu" && wds.size() == 6) {
      std::vector<std::string> saved = wds;
      // The hex highlight is dropped so nums sees four decimal values, then parsed from the saved
      // copy.
      wds.pop_back();
      int hi = 0;
      if (!nums(4, 10, 1, 255, v) || !ParseInt(saved[5], 16, 0, 255, hi))
        return fail(i, "menu: left top right bottom highlight(hex)");
      out.menu = true;
      out.mleft = v[0], out.mtop = v[1], out.mright = v[2], out.mbottom = v[3];
      out.hi = static_cast<uint8_t>(hi);
    } else if ((k == "key" || k == "char") && wds.size() == 3) {
      size_t pos = 0;
      uint32_t cp = 0;
      int value = 0;
      if (!NextCodePoint(wds[1], pos, cp) || pos != wds[1].size() ||
          !ParseInt(wds[2], 16, 0, 255, value))
        return fail(i, k + ": one character, then a hex byte");
      (k == "key" ? attrs : chars)[cp] = static_cast<uint8_t>(value);
    } else if (k == "text" || k == "colors") {
      if (!have_shape) return fail(i, "'window' or 'full' must come first");
      // Cell count depends on Width and Height, which is why a window or full line must come
      // first.
      out.cells.resize(static_cast<size_t>(out.Width() * out.Height()), 0x0720);
      ++i;
      if (!read_block(k == "colors")) return false;
      (k == "text" ? have_text : have_colours) = true;
      // Skips the ++i below, since read_block already moved i past the block.
      continue;
    } else {
      return fail(i, "unknown or malformed line");
    }
    ++i;
  }
  if (!have_text || !have_colours) return fail(i, "a screen needs a text and a colors block");
  return true;
}

}  // namespace sqz

// What the programs may write to a terminal or to standard output: only the
// sequences they mean to send, never a byte taken from a file or a name.
//
// The terminal host sends cursor moves (CUP, CUF, CR, LF), colours (SGR),
// erases (ECH, ED), a scroll region (DECSTBM) with LF and reverse index, the
// cursor's shape (DECSCUSR), the private modes it uses (cursor, alternate
// screen, autowrap, mouse reports), the window-size request and BEL;
// `--print` sends SGR and line ends; messages and `--info` only line ends.
// Text between them is UTF-8 that decodes, and holds no C1 control, line or
// paragraph separator or bidirectional control, which only a name could
// bring. No OSC, DCS, APC, PM, raw C1, other ESC sequence or other C0 byte.
//
// Plain C++ (no test framework): shared by the tests and the fuzz targets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zvtest {

enum class OutputKind : uint8_t {
  Terminal,       // the terminal host's own set (a superset of Print's)
  PixelTerminal,  // that and the pictures and questions of --pixels
  Print,          // SGR and line ends
  Text,           // line ends only
};

namespace output_check_detail {

// Up to 12 bytes before and 20 from `at`, escaped, to show where a stray is.
inline std::string Around(std::string_view bytes, size_t at) {
  const size_t from = at > 12 ? at - 12 : 0, to = std::min(bytes.size(), at + 20);
  std::string s;
  for (size_t i = from; i < to; ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (i == at) s += "<<";
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

// A code point that only a name or a file could bring.
inline bool ForeignCodePoint(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at `i` and its code point; 0
// when the bytes there do not decode (overlong forms and surrogates included).
inline size_t DecodeUtf8(std::string_view b, size_t i, uint32_t& cp) {
  const auto at = [&](size_t k) -> uint8_t {
    return i + k < b.size() ? static_cast<uint8_t>(b[i + k]) : uint8_t{0};
  };
  const uint8_t c = at(0);
  size_t len = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    const uint8_t n = at(k);
    if (k == 1 ? (n < lo || n > hi) : (n < 0x80 || n > 0xBF)) return 0;
    cp = cp << 6 | (n & 0x3F);
  }
  return len;
}

struct Csi {
  bool private_mode = false;  // '?' first
  bool space = false;         // the intermediate SP (DECSCUSR)
  int count = 0;              // parameters, empty ones included
  int first = -1;             // the first parameter, -1 when empty
  bool all_small = true;      // every parameter at most 255
  char final = 0;
};

// Reads the CSI from `i` (at "ESC ["); its length, 0 when it is not one the
// programs could form (parameter bytes other than digits and ';', other
// intermediates, no final byte).
inline size_t ReadCsi(std::string_view b, size_t i, Csi& csi) {
  size_t j = i + 2;
  if (j < b.size() && b[j] == '?') csi.private_mode = true, ++j;
  long value = -1;
  auto end_param = [&] {
    if (csi.count == 0) csi.first = static_cast<int>(value);
    if (value > 255) csi.all_small = false;
    ++csi.count;
    value = -1;
  };
  for (; j < b.size(); ++j) {
    const char c = b[j];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 99999) return 0;
    } else if (c == ';') {
      end_param();
    } else {
      break;
    }
  }
  if (value >= 0 || csi.count > 0) end_param();
  if (j < b.size() && b[j] == ' ') csi.space = true, ++j;
  if (j >= b.size()) return 0;
  const auto f = static_cast<uint8_t>(b[j]);
  if (f < 0x40 || f > 0x7E) return 0;
  csi.final = static_cast<char>(f);
  return j + 1 - i;
}

inline bool Allowed(const Csi& c, OutputKind kind) {
  const bool plain = !c.private_mode && !c.space;
  // SGR: at most 16 parameters a sequence (longer ones some terminals drop),
  // each a colour's part or an attribute.
  if (plain && c.final == 'm') return c.count <= 16 && c.all_small;
  if (kind != OutputKind::Terminal && kind != OutputKind::PixelTerminal) return false;
  const bool pixels = kind == OutputKind::PixelTerminal;
  // The graphics question of --pixels=auto: XTSMGRAPHICS for the colour
  // registers.
  if (c.private_mode && !c.space && c.final == 'S') return pixels && c.count == 3 && c.first == 1;
  if (c.private_mode) {
    if (c.space || c.count != 1 || (c.final != 'h' && c.final != 'l')) return false;
    switch (c.first) {
      case 7:     // autowrap
      case 25:    // the cursor shown
      case 1000:  // mouse presses
      case 1002:  // mouse drags
      case 1006:  // mouse reports' SGR form
      case 1049:  // the alternate screen
        return true;
      case 8452:  // Sixel: the cursor beside a picture
        return pixels;
      default:
        return false;
    }
  }
  if (c.space)
    return c.final == 'q' && c.count == 1 && (c.first == 0 || c.first == 1 || c.first == 3);
  switch (c.final) {
    case 'H':  // CUP
      return c.count <= 2;
    case 'C':  // CUF
      return c.count <= 1;
    case 'X':  // ECH
      return c.count == 1;
    case 'r':  // DECSTBM, or the whole screen again
      return c.count == 0 || c.count == 2;
    case 'J':  // ED: below the cursor, or all
      return c.count == 0 || (c.count == 1 && c.first == 2);
    case 't':  // the window-size request, or the cell size's question (--pixels)
      return (c.count == 3 && c.first == 8) || (pixels && c.count == 1 && c.first == 16);
    case 'c':  // the primary device attributes' question (--pixels=auto)
      return pixels && c.count == 0;
    default:
      return false;
  }
}

}  // namespace output_check_detail

// "" when every byte of `bytes` is one the kind of output may hold; else what
// the first stray is, with the bytes around it.
inline std::string StrayOutput(std::string_view bytes, OutputKind kind) {
  using namespace output_check_detail;
  const bool terminal = kind == OutputKind::Terminal || kind == OutputKind::PixelTerminal;
  const bool pixels = kind == OutputKind::PixelTerminal;
  auto stray = [&](size_t at, const char* what) {
    return std::string(what) + " at byte " + std::to_string(at) + ": " + Around(bytes, at);
  };
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if ((c >= 0x20 && c < 0x7F) || c == '\n' || (terminal && (c == '\r' || c == '\a'))) {
      ++i;
      continue;
    }
    if (c == 0x1B) {
      if (kind == OutputKind::Text) return stray(i, "an escape in text");
      if (terminal && i + 1 < bytes.size() && bytes[i + 1] == 'M') {  // reverse index
        i += 2;
        continue;
      }
      // A picture of --pixels: kitty graphics (APC "G") or Sixel (DCS "q"),
      // printable ASCII up to the string terminator.
      if (pixels && i + 2 < bytes.size() && (bytes[i + 1] == '_' || bytes[i + 1] == 'P')) {
        const size_t end = bytes.find("\x1b\\", i + 2);
        if (end == std::string_view::npos) return stray(i, "a graphics string without its end");
        const std::string_view body = bytes.substr(i + 2, end - i - 2);
        const bool kitty = bytes[i + 1] == '_' && body.starts_with('G');
        const size_t q = body.find('q');
        const bool sixel =
            bytes[i + 1] == 'P' && q != std::string_view::npos &&
            body.substr(0, q).find_first_not_of("0123456789;") == std::string_view::npos;
        if (!kitty && !sixel) return stray(i, "an APC or DCS the program does not send");
        for (char b : body)
          if (b < 0x20 || b > 0x7E) return stray(i, "a control byte inside a graphics string");
        i = end + 2;
        continue;
      }
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return stray(i, "an ESC not of a CSI");
      Csi csi;
      const size_t len = ReadCsi(bytes, i, csi);
      if (len == 0) return stray(i, "a malformed CSI");
      if (!Allowed(csi, kind)) return stray(i, "a CSI the program does not send");
      i += len;
      continue;
    }
    if (c < 0x80) return stray(i, "a control byte");
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(bytes, i, cp);
    if (len == 0) return stray(i, "bytes that are not UTF-8");
    if (ForeignCodePoint(cp)) return stray(i, "a C1, separator or bidirectional control");
    i += len;
  }
  return {};
}

}  // namespace zvtest

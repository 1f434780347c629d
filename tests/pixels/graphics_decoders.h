// Readers of the terminal graphics the encoders write, as a terminal would
// read them, for the tests: a Sixel decoder that lays an image over a canvas,
// and a kitty graphics command parser that keeps the images it is sent.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zvtest {

// A canvas of colours as Sixel gives them: each component a percentage, -1
// where nothing was drawn.
struct SixelCanvas {
  // px is row-major with width entries per row. At does no bounds check; DecodeSixel tests the
  // upper bounds before writing.
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> px;  // width * height
  std::array<int, 3>& At(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
};

struct SixelImage {
  int p2 = 0;                      // the background selector
  int raster_w = 0, raster_h = 0;  // from the raster attributes
  int registers_defined = 0;       // "#n;2;r;g;b" commands seen
  int max_x = 0, max_y = 0;        // extent of the pixels set
};

// Decodes one DCS Sixel image from `s` onto the canvas at (ox, oy). Fails
// (returns false, with a reason) on anything the encoder must never write.
inline bool DecodeSixel(std::string_view s, SixelCanvas& canvas, int ox, int oy, SixelImage& info,
                        std::string& why) {
  // number reads a run of decimal digits into v and leaves i after them. When no digit is at i, it
  // returns false and leaves v untouched.
  size_t i = 0;
  auto number = [&](int& v) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return true;
  };
  // Each failure sets why and yields false through the comma operator.
  if (!s.starts_with("\x1bP")) return why = "no DCS", false;
  i = 2;
  std::vector<int> params;
  // Reads the DCS parameters separated by ';' up to the first other byte. Empty fields add nothing
  // to params, so "\x1bP0;1;0q" gives {0, 1, 0} and p2 = 1.
  for (;;) {
    int v = 0;
    if (number(v)) params.push_back(v);
    if (i < s.size() && s[i] == ';') {
      ++i;
      continue;
    }
    break;
  }
  if (i >= s.size() || s[i] != 'q') return why = "no q", false;
  ++i;
  info.p2 = params.size() > 1 ? params[1] : 0;
  std::map<int, std::array<int, 3>> regs;
  // colour is the selected register, x is the column within the band, and band is the top pixel
  // row of the current six-row band.
  int colour = 0, x = 0, band = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\x1b') {
      // The only escape accepted is the closing ST, and it must be the last two bytes.
      if (s.substr(i) != "\x1b\\") return why = "bytes after the image", false;
      return true;
    }
    if (c == '"') {
      ++i;
      int a, b;
      // Of the four raster numbers, the first two are read and dropped; only width and height are
      // kept.
      if (!number(a) || s[i++] != ';' || !number(b) || s[i++] != ';' || !number(info.raster_w) ||
          s[i++] != ';' || !number(info.raster_h))
        return why = "bad raster attributes", false;
      continue;
    }
    if (c == '#') {
      ++i;
      if (!number(colour)) return why = "bad colour number", false;
      if (i < s.size() && s[i] == ';') {
        int kind, r, g, b;
        ++i;
        // Only colour kind 2 is accepted. Selecting a register with no definition fails unless an
        // earlier command defined it.
        if (!number(kind) || kind != 2 || s[i++] != ';' || !number(r) || s[i++] != ';' ||
            !number(g) || s[i++] != ';' || !number(b))
          return why = "bad colour definition", false;
        regs[colour] = {r, g, b};
        ++info.registers_defined;
      } else if (!regs.count(colour)) {
        return why = "colour used before it is defined", false;
      }
      continue;
    }
    if (c == '$') {
      // '$' returns to column 0 of the same band so another colour can overprint it, while '-'
      // also moves down six rows.
      x = 0, ++i;
      continue;
    }
    if (c == '-') {
      x = 0, band += 6, ++i;
      continue;
    }
    int repeat = 1;
    if (c == '!') {
      ++i;
      if (!number(repeat)) return why = "bad repeat", false;
      c = s[i];
    }
    if (c < 63 || c > 126) return why = "not a sixel: " + std::to_string(int(c)), false;
    ++i;
    // A sixel byte minus 63 gives six bits, and bit r sets pixel row band + r. For example, '~'
    // (126) gives 63, all six rows, and '@' (64) gives 1, the top row only.
    const int bits = c - 63;
    for (int k = 0; k < repeat; ++k, ++x) {
      for (int r = 0; r < 6; ++r) {
        if (!(bits & (1 << r))) continue;
        const int px = ox + x, py = oy + band + r;
        if (px >= canvas.width || py >= canvas.height) return why = "pixel off the canvas", false;
        canvas.At(px, py) = regs.at(colour);
        // The extent is kept relative to (ox, oy), in the image's own coordinates.
        info.max_x = std::max(info.max_x, x + 1), info.max_y = std::max(info.max_y, band + r + 1);
      }
    }
  }
  // Reached when the input runs out before an ST.
  return why = "no ST", false;
}

// Kitty graphics commands, as a terminal keeps their images.
struct KittyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct KittyState {
  std::map<uint32_t, KittyImage> images;
  int placements = 0, deletes = 0, chunks = 0;
  size_t longest_chunk = 0;
  // While a command is split over chunks, these hold the first chunk's keys and the payload joined
  // so far.
  std::string pending_keys, pending_data;
  bool collecting = false;
};

inline std::string Unbase64(std::string_view s, bool& ok) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  // The length must be a multiple of 4, and decoding stops at the first '='. For example, "QUJD"
  // decodes to "ABC".
  ok = s.size() % 4 == 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else
      return ok = false, out;
    acc = acc << 6 | static_cast<uint32_t>(v), bits += 6;
    // bits is brought back below 8 after each output byte, so only the low bits of acc are read
    // and the bits shifted out of the 32-bit value do not matter.
    if (bits >= 8) bits -= 8, out += static_cast<char>(acc >> bits & 0xFF);
  }
  return out;
}

inline std::map<std::string, std::string> KittyKeys(std::string_view keys) {
  std::map<std::string, std::string> m;
  size_t at = 0;
  while (at < keys.size()) {
    // Splits on ',' and then on the first '='. A key without '=' maps to an empty string, a
    // repeated key keeps its last value, and "a=T,f=24" gives {a: T, f: 24}.
    size_t end = keys.find(',', at);
    if (end == std::string_view::npos) end = keys.size();
    std::string_view kv = keys.substr(at, end - at);
    size_t eq = kv.find('=');
    m[std::string(kv.substr(0, eq))] = eq == std::string_view::npos ? "" : kv.substr(eq + 1);
    at = end + 1;
  }
  return m;
}

// The pixels of a payload in format f (24, 32, 100) as RGB.
inline bool KittyPixels(int f, const std::string& data, int w, int h, KittyImage& out,
                        std::string& why) {
  out.width = w, out.height = h;
  out.rgb.clear();
  // Format 24 is raw RGB and must be exactly w * h * 3 bytes. Format 32 must have every alpha at
  // 255 and drops it. Format 100 is decoded by libpng, which takes the size from the PNG and
  // ignores w and h.
  if (f == 24) {
    if (data.size() != static_cast<size_t>(w) * h * 3) return why = "bad f=24 size", false;
    out.rgb.assign(data.begin(), data.end());
    return true;
  }
  if (f == 32) {
    if (data.size() != static_cast<size_t>(w) * h * 4) return why = "bad f=32 size", false;
    for (size_t i = 0; i < data.size(); i += 4) {
      if (static_cast<uint8_t>(data[i + 3]) != 255) return why = "not opaque", false;
      out.rgb.insert(out.rgb.end(), data.begin() + i, data.begin() + i + 3);
    }
    return true;
  }
  if (f == 100) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
      return why = "bad PNG", false;
    png.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(png.width), out.height = static_cast<int>(png.height);
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr))
      return why = "bad PNG data", false;
    return true;
  }
  return why = "unknown format", false;
}

// Reads every command of `s` (nothing but kitty APCs is allowed in it).
inline bool ParseKitty(std::string_view s, KittyState& st, std::string& why) {
  size_t i = 0;
  while (i < s.size()) {
    // s must hold only graphics APCs back to back; any other byte between them fails.
    if (!s.substr(i).starts_with("\x1b_G")) return why = "not a graphics command", false;
    size_t end = s.find("\x1b\\", i);
    if (end == std::string_view::npos) return why = "no ST", false;
    std::string_view body = s.substr(i + 3, end - i - 3);
    i = end + 2;
    ++st.chunks;
    size_t semi = body.find(';');
    std::string_view keys = body.substr(0, semi);
    std::string_view data = semi == std::string_view::npos ? "" : body.substr(semi + 1);
    st.longest_chunk = std::max(st.longest_chunk, data.size());
    auto k = KittyKeys(keys);
    // The first chunk of a command supplies all keys, and a continuation chunk may carry only m.
    // Each chunk's payload is appended to pending_data.
    if (!st.collecting)
      st.pending_keys = keys, st.pending_data.clear();
    else if (k.size() != 1 || !k.count("m"))
      return why = "keys on a continuation", false;
    st.pending_data += data;
    if (k.count("m") && k["m"] == "1") {
      st.collecting = true;
      continue;
    }
    st.collecting = false;
    auto all = KittyKeys(st.pending_keys);
    // Lookups through operator[] insert empty values, so a missing q counts as not "2".
    if (all["q"] != "2") return why = "replies not suppressed", false;
    const std::string a = all["a"];
    const uint32_t id = static_cast<uint32_t>(std::stoul(all["i"]));
    // A delete must name its own image with d=I; it drops that id from images.
    if (a == "d") {
      if (all["d"] != "I") return why = "deletes more than its image", false;
      st.images.erase(id);
      ++st.deletes;
      continue;
    }
    bool ok;
    std::string bytes = Unbase64(st.pending_data, ok);
    if (!ok) return why = "bad base64", false;
    KittyImage px;
    const int w = all.count("s") ? std::stoi(all["s"]) : 0;
    const int h = all.count("v") ? std::stoi(all["v"]) : 0;
    if (!KittyPixels(std::stoi(all["f"]), bytes, w, h, px, why)) return false;
    // 'T' stores a whole image and requires C=1. 'f' copies the pixels row by row into an existing
    // image at (x, y): with x = 2 and y = 1 in a 10-wide image, the first row starts at byte (1 *
    // 10 + 2) * 3 = 36.
    if (a == "T") {
      if (all["C"] != "1") return why = "the placement moves the cursor", false;
      st.images[id] = px;
      ++st.placements;
    } else if (a == "f") {
      if (all["r"] != "1" || !st.images.count(id)) return why = "edit of an unknown frame", false;
      KittyImage& img = st.images[id];
      const int x0 = std::stoi(all["x"]), y0 = std::stoi(all["y"]);
      if (x0 + px.width > img.width || y0 + px.height > img.height)
        return why = "edit outside the image", false;
      for (int y = 0; y < px.height; ++y)
        std::copy_n(px.rgb.data() + static_cast<size_t>(y) * px.width * 3, px.width * 3,
                    img.rgb.data() + (static_cast<size_t>(y0 + y) * img.width + x0) * 3);
    } else {
      return why = "unknown action " + a, false;
    }
  }
  // Fails when the input ends while a chunked command still waits for its last chunk.
  return !st.collecting || (why = "unfinished chunks", false);
}

}  // namespace zvtest

/*
 * Builds kitty graphics commands for an RGB picture or a rectangle of it. Payload lays the pixels
 * out as raw RGB, as RGBA with opaque alpha, or as a PNG made by the caller's writer.
 * AppendChunked base64-encodes that payload and splits it over APC commands, with the keys only in
 * the first; Keys and Num build the comma-separated key list. KittyPlace and KittyUpdate check
 * their input, fill the payload, then append. KittyDelete needs no payload. Commands are appended
 * to `out`, which is never cleared here, so several can be batched in one string.
 */
#include "pc/pixels/kitty_graphics.h"

#include <vector>

namespace pc::pixels {

namespace {

// The rectangle's pixels in the format's layout.
bool Payload(const RgbImage& image, PixelRect rect, KittyFormat format, PngWriter png,
             std::string& out) {
  // The payload starts empty even when the caller reuses the string.
  out.clear();
  if (format == KittyFormat::Png) {
    if (!png) return false;
    RgbImage part;
    part.width = rect.width, part.height = rect.height;
    part.rgb.reserve(static_cast<size_t>(rect.width) * rect.height * 3);
    // The writer takes a whole RgbImage, so each scanline of the rectangle is copied into a tight
    // one; a 10x2 rectangle takes 30 bytes from each of two rows.
    for (int y = rect.y; y < rect.y + rect.height; ++y)
      part.rgb.insert(part.rgb.end(), image.At(rect.x, y), image.At(rect.x, y) + rect.width * 3);
    std::vector<uint8_t> file;
    // The writer's error message is dropped (nullptr); only its false comes back.
    if (!png(part, file, nullptr)) return false;
    out.assign(file.begin(), file.end());
    return true;
  }
  const bool alpha = format == KittyFormat::Rgba;
  out.reserve(static_cast<size_t>(rect.width) * rect.height * (alpha ? 4 : 3));
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* p = image.At(rect.x, y);
    // Raw RGB is already the image's layout, so each scanline is a single append.
    if (!alpha) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(rect.width) * 3);
      continue;
    }
    // RGBA: each 3-byte pixel is followed by 0xff, so a 2-pixel row of 6 bytes becomes 8.
    for (int x = 0; x < rect.width; ++x, p += 3) {
      out.append(reinterpret_cast<const char*>(p), 3);
      out += '\xff';
    }
  }
  return true;
}

const char* FormatKey(KittyFormat format) {
  switch (format) {
    case KittyFormat::Rgb:
      return "f=24";
    case KittyFormat::Rgba:
      return "f=32";
    case KittyFormat::Png:
      return "f=100";
  }
  // Reached only for a value outside the enumerators.
  return "f=24";
}

// The command `keys` with the payload, in chunks.
void AppendChunked(std::string_view keys, std::string_view payload, std::string& out) {
  // The text is encoded once, then cut; every chunk but the last holds exactly kKittyChunk
  // characters, a multiple of 4. Example: 10000 characters go out as 4096 (m=1), 4096 (m=1) and
  // 1808 (m=0).
  const std::string data = Base64(payload);
  size_t at = 0;
  bool first = true;
  // A do-while, so an empty payload still sends one command, with its keys and m=0.
  do {
    const size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += "\x1b_G";
    // Only the first command carries the keys; the rest carry just m and their data.
    if (first) {
      out += keys;
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(data, at, n);
    out += "\x1b\\";
    at += n;
    first = false;
  } while (at < data.size());
}

std::string Keys(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += ',';
    s += p;
  }
  return s;
}

std::string Num(const char* key, long long v) {
  return std::string(key) + "=" + std::to_string(v);
}

}  // namespace

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each 3 bytes form a 24-bit number, split into four 6-bit digits.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                       uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63], out += kDigits[v & 63];
  }
  // One or two leftover bytes are padded with zero bits: one byte gives two digits and "==", two
  // give three digits and "=". Example: "M" (0x4D) gives "TQ==".
  if (const size_t left = bytes.size() - i; left > 0) {
    uint32_t v = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
    if (left == 2) v |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
    out += kDigits[v >> 18], out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool KittyPlace(const RgbImage& image, uint32_t id, KittyFormat format, std::string& out,
                PngWriter png) {
  std::string payload;
  // An empty image sends nothing; false also when Payload fails (Png without a writer, or the
  // writer failing).
  if (image.width <= 0 || image.height <= 0 ||
      !Payload(image, WholeOf(image), format, png, payload))
    return false;
  // s and v give the size in pixels, which the raw formats need to be read.
  AppendChunked(Keys({"a=T", FormatKey(format), Num("s", image.width), Num("v", image.height),
                      Num("i", id), "q=2", "C=1"}),
                payload, out);
  return true;
}

bool KittyUpdate(const RgbImage& image, PixelRect rect, uint32_t id, KittyFormat format,
                 std::string& out, PngWriter png) {
  std::string payload;
  // The rectangle must lie inside the image, because Payload reads the image's rows through At
  // without checking bounds.
  if (rect.empty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > image.width ||
      rect.y + rect.height > image.height || !Payload(image, rect, format, png, payload))
    return false;
  // An edit of frame 1, the image itself: its pixels at x,y are replaced.
  AppendChunked(Keys({"a=f", "r=1", FormatKey(format), Num("i", id), Num("x", rect.x),
                      Num("y", rect.y), Num("s", rect.width), Num("v", rect.height), "q=2"}),
                payload, out);
  return true;
}

std::string KittyDelete(uint32_t id) {
  return "\x1b_Ga=d,d=I," + Num("i", id) + ",q=2\x1b\\";
}

}  // namespace pc::pixels

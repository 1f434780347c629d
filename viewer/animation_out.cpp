#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pc/file_io.h"
#include "pc/hostkit/live_host.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/runtime.h"
#include "viewer/exports.h"
#include "viewer/files.h"
#include "viewer/scrollback.h"

namespace viewer {

namespace {

// One frame of the animation: a screen and how long it shows.
struct Frame {
  uint64_t start_cs = 0;
  const pc::hostkit::ScreenImage* image = nullptr;
  bool blink_on = true;
  uint32_t delay_cs = 0;
};

// The drawing's screens as frames: a screen that starts within kFrameCs
// of the frame before is merged into it (the later state shown), so the
// starts fall on whole hundredths and the delays add up to the drawing's
// time. A still picture with blinking cells shows both blink phases.
std::vector<Frame> FramesOf(const Drawing& drawing) {
  std::vector<Frame> frames;
  for (const DrawnScreen& screen : drawing.screens) {
    const uint64_t start = Centiseconds(screen.at_ms);
    if (!frames.empty() && start < frames.back().start_cs + kFrameCs)
      frames.back().image = &screen.image;
    else
      frames.push_back({.start_cs = start, .image = &screen.image});
  }
  const uint64_t end = Centiseconds(drawing.end_ms);
  if (frames.size() > 1 && end <= frames.back().start_cs) {
    frames[frames.size() - 2].image = frames.back().image;
    frames.pop_back();
  }
  for (size_t i = 0; i + 1 < frames.size(); ++i)
    frames[i].delay_cs = static_cast<uint32_t>(frames[i + 1].start_cs - frames[i].start_cs);
  frames.back().delay_cs = static_cast<uint32_t>(end - frames.back().start_cs);
  if (frames.size() == 1) {
    const pc::hostkit::ScreenImage& still = *frames.front().image;
    const bool blinks =
        still.blink_enabled && std::any_of(still.cells.begin(), still.cells.end(),
                                           [](uint16_t cell) { return (cell & 0x8000) != 0; });
    if (blinks) {
      // The VGA's character blink, as the live hosts show it.
      const auto half = static_cast<uint32_t>(Centiseconds(pc::hostkit::LiveHost::kBlinkHalfMs));
      frames.front().delay_cs = half;
      frames.push_back({.start_cs = half, .image = &still, .blink_on = false, .delay_cs = half});
    }
  }
  return frames;
}

// The rows every frame shows: the whole screen once rows went off its top,
// else down to the lowest row any screen of the drawing used.
int FrameRows(const Drawing& drawing) {
  const pc::hostkit::ScreenImage& last = drawing.screens.back().image;
  if (drawing.scrolled) return last.rows;
  int rows = 1;
  for (const DrawnScreen& screen : drawing.screens) {
    Picture picture;
    picture.cols = screen.image.cols;
    picture.rows = screen.image.rows;
    picture.cells = screen.image.cells;
    picture.blink = screen.image.blink_enabled;
    picture.cursor_col = picture.cursor_row = 0;
    rows = std::max(rows, UsedRows(picture));
  }
  return rows;
}

// A frame as indices into the VGA's 16 colours, one byte a pixel.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

void RenderFrame(const Frame& frame, int rows, const pc::pixels::Font& font, bool nine_dots,
                 IndexedImage& out) {
  pc::hostkit::ScreenImage image = *frame.image;
  image.rows = rows;
  image.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(image.cols));
  image.cursor_visible = false;
  pc::pixels::RgbImage rgb;
  pc::pixels::RenderPixels(image, font, {.nine_dots = nine_dots}, frame.blink_on, false, rgb);
  out.width = rgb.width;
  out.height = rgb.height;
  out.pixels.resize(static_cast<size_t>(rgb.width) * static_cast<size_t>(rgb.height));
  uint8_t last = 0;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = rgb.rgb.data() + i * 3;
    const pc::hostkit::Rgb colour{p[0], p[1], p[2]};
    if (!(pc::hostkit::kVgaRgb[last] == colour))
      for (uint8_t c = 0; c < 16; ++c)
        if (pc::hostkit::kVgaRgb[c] == colour) last = c;
    out.pixels[i] = last;
  }
}

int GifWrite(GifFileType* gif, const GifByteType* data, int size) {
  auto& out = *static_cast<std::vector<uint8_t>*>(gif->UserData);
  out.insert(out.end(), data, data + size);
  return size;
}

// The GIF under way, a frame at a time.
struct GifOut {
  std::vector<uint8_t> bytes;
  GifFileType* gif = nullptr;
  bool animated = false;
  bool ok = false;
  std::string why;
};

void GifBegin(GifOut& out, int width, int height, size_t frames) {
  int error = 0;
  out.gif = EGifOpen(&out.bytes, GifWrite, &error);
  if (out.gif == nullptr) {
    out.why = GifErrorString(error);
    return;
  }
  GifColorType colours[16];
  for (int c = 0; c < 16; ++c)
    colours[c] = {pc::hostkit::kVgaRgb[c].r, pc::hostkit::kVgaRgb[c].g, pc::hostkit::kVgaRgb[c].b};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifSetGifVersion(out.gif, true);
  out.ok = map != nullptr && EGifPutScreenDesc(out.gif, width, height, 4, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  out.animated = frames > 1;
  if (out.ok && out.animated) {
    // Played round and round, as a browser plays an animation.
    static const GifByteType kLoop[3] = {1, 0, 0};
    out.ok = EGifPutExtensionLeader(out.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(out.gif, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(out.gif, 3, kLoop) == GIF_OK &&
             EGifPutExtensionTrailer(out.gif) == GIF_OK;
  }
  if (!out.ok) out.why = GifErrorString(out.gif->Error);
}

void GifFrame(GifOut& out, const IndexedImage& image, uint32_t delay_cs) {
  if (!out.ok) return;
  if (out.animated) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = static_cast<int>(std::min<uint32_t>(delay_cs, 0xFFFF));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&gcb, block);
    out.ok = EGifPutExtension(out.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) ==
             GIF_OK;
  }
  out.ok = out.ok &&
           EGifPutImageDesc(out.gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(image.width));
  for (int y = 0; out.ok && y < image.height; ++y) {
    std::memcpy(line.data(), image.pixels.data() + static_cast<size_t>(y) * line.size(),
                line.size());
    out.ok = EGifPutLine(out.gif, line.data(), image.width) == GIF_OK;
  }
  if (!out.ok) out.why = GifErrorString(out.gif->Error);
}

bool GifEnd(GifOut& out) {
  if (out.gif == nullptr) return false;
  int error = 0;
  if (EGifCloseFile(out.gif, &error) != GIF_OK && out.ok) {
    out.why = GifErrorString(error);
    out.ok = false;
  }
  out.gif = nullptr;
  return out.ok;
}

// Animated PNG, written chunk by chunk: libpng writes none.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), bytes, bytes + 4);
}
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<uint32_t>(crc));
}

// A frame's rows of 4-bit pixels, each row after its filter byte (none, as
// the PNG pictures), deflated.
bool DeflateFrame(const IndexedImage& image, std::vector<uint8_t>& out) {
  const size_t stride = static_cast<size_t>(image.width + 1) / 2 + 1;
  std::vector<uint8_t> raw(stride * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* in = image.pixels.data() + static_cast<size_t>(y) * image.width;
    uint8_t* row = raw.data() + static_cast<size_t>(y) * stride + 1;
    for (int x = 0; x < image.width; ++x)
      row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? in[x] << 4 : in[x]);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  out.resize(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;
  out.resize(size);
  return true;
}

struct ApngOut {
  std::vector<uint8_t> bytes;
  uint32_t sequence = 0;  // of the frame control and frame data chunks
  bool first = true;
  bool ok = true;
  std::string why;
};

void ApngBegin(ApngOut& out, int width, int height, size_t frames) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.bytes.assign(kSignature, kSignature + 8);
  std::vector<uint8_t> data;
  PutU32(data, static_cast<uint32_t>(width));
  PutU32(data, static_cast<uint32_t>(height));
  data.insert(data.end(), {4, 3, 0, 0, 0});  // 4-bit palette, no interlace
  PutChunk(out.bytes, "IHDR", data);
  data.clear();
  PutU32(data, static_cast<uint32_t>(frames));
  PutU32(data, 0);  // played round and round
  PutChunk(out.bytes, "acTL", data);
  data.clear();
  for (const pc::hostkit::Rgb& c : pc::hostkit::kVgaRgb) data.insert(data.end(), {c.r, c.g, c.b});
  PutChunk(out.bytes, "PLTE", data);
}

void ApngFrame(ApngOut& out, const IndexedImage& image, uint32_t delay_cs) {
  if (!out.ok) return;
  std::vector<uint8_t> data;
  PutU32(data, out.sequence++);
  PutU32(data, static_cast<uint32_t>(image.width));
  PutU32(data, static_cast<uint32_t>(image.height));
  PutU32(data, 0);
  PutU32(data, 0);
  const auto delay = static_cast<uint16_t>(std::min<uint32_t>(delay_cs, 0xFFFF));
  data.insert(data.end(), {static_cast<uint8_t>(delay >> 8), static_cast<uint8_t>(delay), 0, 100, 0,
                           0});  // in hundredths; no disposal, no blending
  PutChunk(out.bytes, "fcTL", data);
  std::vector<uint8_t> deflated;
  if (!DeflateFrame(image, deflated)) {
    out.ok = false;
    out.why = "zlib failed";
    return;
  }
  if (out.first) {
    PutChunk(out.bytes, "IDAT", deflated);
    out.first = false;
    return;
  }
  data.clear();
  PutU32(data, out.sequence++);
  data.insert(data.end(), deflated.begin(), deflated.end());
  PutChunk(out.bytes, "fdAT", data);
}

bool ApngEnd(ApngOut& out) {
  PutChunk(out.bytes, "IEND", {});
  return out.ok;
}

}  // namespace

int RunAnimation(const std::string& path, const ExportArgs& exports,
                 const pc::pixels::PixelArgs& pixels, uint32_t delay_us, int8_t blink_lock,
                 std::string& errors) {
  pc::pixels::Font font;
  if (!LoadExportFont(pixels, font, errors)) return 2;
  ScreenFile file;
  if (!LoadExportFile(path, file, errors)) return 1;
  std::string error;
  const Drawing drawing = DrawAsViewer(file.bytes, file.sauce, delay_us, blink_lock);
  file = {};
  const std::vector<Frame> frames = FramesOf(drawing);
  const int rows = FrameRows(drawing);
  // A frame at a time into both encoders: only the compressed files grow.
  GifOut gif;
  ApngOut apng;
  IndexedImage image;
  for (size_t i = 0; i < frames.size(); ++i) {
    RenderFrame(frames[i], rows, font, pixels.nine_dots, image);
    if (i == 0) {
      if (!exports.gif.empty()) GifBegin(gif, image.width, image.height, frames.size());
      if (!exports.apng.empty()) ApngBegin(apng, image.width, image.height, frames.size());
    }
    if (!exports.gif.empty()) GifFrame(gif, image, frames[i].delay_cs);
    if (!exports.apng.empty()) ApngFrame(apng, image, frames[i].delay_cs);
  }
  int code = 0;
  const auto write = [&](const std::string& target, bool encoded, const std::vector<uint8_t>& bytes,
                         std::string why) {
    if (encoded && pc::WriteWholeFile(target, bytes, {}, &why)) return;
    errors += "zevo: " + pc::Printable(target) + ": " + pc::Printable(why) + "\n";
    code = 1;
  };
  if (!exports.gif.empty()) {
    const bool encoded = GifEnd(gif);
    write(exports.gif, encoded, gif.bytes, gif.why);
  }
  if (!exports.apng.empty()) {
    const bool encoded = ApngEnd(apng);
    write(exports.apng, encoded, apng.bytes, apng.why);
  }
  return code;
}

}  // namespace viewer

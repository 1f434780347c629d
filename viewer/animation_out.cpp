#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "pc/file_io.h"
#include "pc/hostkit/live_host.h"
#include "pc/pixels/pixel_renderer.h"
#include "pc/pixels/png_file.h"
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

using pc::pixels::IndexedImage;

// A frame as entries of the VGA's 16 colours.
void RenderFrame(const Frame& frame, int rows, const pc::pixels::Font& font, bool nine_dots,
                 IndexedImage& out) {
  pc::hostkit::ScreenImage image = *frame.image;
  image.rows = rows;
  image.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(image.cols));
  image.cursor_visible = false;
  pc::pixels::RenderIndexed(image, font, {.nine_dots = nine_dots}, frame.blink_on, false, out);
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

// Animated PNG, written chunk by chunk (libpng writes none), the frames'
// rows at 4 bits compressed as the PNG pictures' are.
using pc::pixels::PutBigEndian;
using pc::pixels::PutPngChunk;

struct ApngOut {
  std::vector<uint8_t> bytes;
  uint32_t sequence = 0;  // of the frame control and frame data chunks
  bool first = true;
  bool ok = true;
  std::string why;
};

void ApngBegin(ApngOut& out, int width, int height, size_t frames) {
  out.bytes.clear();
  pc::pixels::PutPngSignature(out.bytes);
  std::vector<uint8_t> data;
  PutBigEndian(data, static_cast<uint32_t>(width));
  PutBigEndian(data, static_cast<uint32_t>(height));
  data.insert(data.end(), {4, 3, 0, 0, 0});  // 4-bit palette, no interlace
  PutPngChunk(out.bytes, "IHDR", data);
  data.clear();
  PutBigEndian(data, static_cast<uint32_t>(frames));
  PutBigEndian(data, 0);  // played round and round
  PutPngChunk(out.bytes, "acTL", data);
  data.clear();
  for (const pc::hostkit::Rgb& c : pc::hostkit::kVgaRgb) data.insert(data.end(), {c.r, c.g, c.b});
  PutPngChunk(out.bytes, "PLTE", data);
}

void ApngFrame(ApngOut& out, const IndexedImage& image, uint32_t delay_cs) {
  if (!out.ok) return;
  std::vector<uint8_t> data;
  PutBigEndian(data, out.sequence++);
  PutBigEndian(data, static_cast<uint32_t>(image.width));
  PutBigEndian(data, static_cast<uint32_t>(image.height));
  PutBigEndian(data, 0);
  PutBigEndian(data, 0);
  const auto delay = static_cast<uint16_t>(std::min<uint32_t>(delay_cs, 0xFFFF));
  data.insert(data.end(), {static_cast<uint8_t>(delay >> 8), static_cast<uint8_t>(delay), 0, 100, 0,
                           0});  // in hundredths; no disposal, no blending
  PutPngChunk(out.bytes, "fcTL", data);
  std::vector<uint8_t> deflated;
  if (!pc::pixels::DeflatePaletteRows(image, 4, 1, deflated)) {
    out.ok = false;
    out.why = "zlib failed";
    return;
  }
  if (out.first) {
    PutPngChunk(out.bytes, "IDAT", deflated);
    out.first = false;
    return;
  }
  data.clear();
  PutBigEndian(data, out.sequence++);
  data.insert(data.end(), deflated.begin(), deflated.end());
  PutPngChunk(out.bytes, "fdAT", data);
}

bool ApngEnd(ApngOut& out) {
  PutPngChunk(out.bytes, "IEND", {});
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

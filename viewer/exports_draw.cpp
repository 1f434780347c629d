#include <algorithm>

#include "pc/hostkit/tone_stream.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/runtime.h"
#include "render/ansi.h"
#include "render/console.h"
#include "viewer/exports.h"
#include "viewer/viewer.h"

using namespace render;

namespace viewer {

bool LoadExportFile(const std::string& path, ScreenFile& file, std::string& errors) {
  std::string error;
  if (!LoadScreenFile(path, file, error)) {
    errors += "zevo: " + pc::Printable(path) + ": " + error + "\n";
    return false;
  }
  for (const std::string& note : file.sauce.problems)
    errors += "zevo: " + pc::Printable(path) + ": " + note + "\n";
  return true;
}

bool LoadExportFont(const pc::pixels::PixelArgs& pixels, pc::pixels::Font& font,
                    std::string& errors) {
  std::string error;
  if (pc::pixels::LoadFont(pixels.font, font, &error)) return true;
  errors += "zevo: " + pc::Printable(error) + "\n";
  return false;
}

Drawing DrawAsViewer(formats::Bytes file, const formats::SauceInfo& sauce, uint32_t delay_us,
                     int8_t blink_lock) {
  Drawing drawing;
  // A machine of its own, as for every offscreen drawing.
  pc::MachineScope machine;
  pc::HeadlessScope scope;
  pc::ResetPc();
  InitConsole();
  DetectScreen();
  AnsiReset();
  scope.host().KeepTones(&drawing.tones);
  // What the screen shows when the clock moves on is what it showed since
  // the last wait: the cursor moves with every byte, so only the cells and
  // the blink switch make a new screen.
  const auto keep = [&drawing](uint64_t now_ms) {
    DrawnScreen screen{.at_ms = now_ms, .image = {}};
    pc::hostkit::CaptureScreen(screen.image);
    if (!drawing.screens.empty()) {
      const pc::hostkit::ScreenImage& last = drawing.screens.back().image;
      if (last.cells == screen.image.cells && last.blink_enabled == screen.image.blink_enabled)
        return;
      if (Centiseconds(now_ms) < Centiseconds(drawing.screens.back().at_ms) + kFrameCs) {
        drawing.screens.back().image = std::move(screen.image);
        // Back to the state before: the two are one.
        const size_t n = drawing.screens.size();
        if (n > 1 && drawing.screens[n - 2].image.cells == drawing.screens[n - 1].image.cells &&
            drawing.screens[n - 2].image.blink_enabled ==
                drawing.screens[n - 1].image.blink_enabled)
          drawing.screens.pop_back();
        return;
      }
    }
    drawing.screens.push_back(std::move(screen));
  };
  scope.host().OnWait(keep);
  g_view().delay_us = delay_us;
  g_view().blink_lock = blink_lock;
  try {
    DrawLive(file, sauce);
  } catch (const pc::HeadlessExit&) {
    // Nothing in a drawing ends the program; should it, what was drawn stands.
  }
  scope.host().OnWait(nullptr);
  drawing.end_ms = scope.host().NowMs();
  keep(drawing.end_ms);
  if (drawing.screens.size() > 1 && drawing.screens.back().at_ms == drawing.end_ms) {
    // The last state lasted no time: it is what the one before turns into.
    drawing.screens[drawing.screens.size() - 2].image = std::move(drawing.screens.back().image);
    drawing.screens.pop_back();
  }
  drawing.screens.front().at_ms = 0;
  drawing.scrolled = !g_scroll_back().rows.empty() || g_scroll_back().dropped != 0;
  scope.host().KeepTones(nullptr);
  return drawing;
}

std::vector<int16_t> SpeakerSamples(const std::vector<pc::HeadlessTone>& tones, uint64_t end_ms,
                                    int rate) {
  // The sample a time of the clock falls on, to the nearest, as the live
  // stream places each change.
  const auto edge = [rate](uint64_t ms) {
    return static_cast<size_t>((ms * static_cast<uint64_t>(rate) + 500) / 1000);
  };
  std::vector<int16_t> out(edge(end_ms));
  size_t at = 0;
  uint32_t hz = 0;
  double phase = 0;
  for (const pc::HeadlessTone& change : tones) {
    const size_t next = std::min(edge(change.at_ms), out.size());
    if (next > at)
      pc::hostkit::ToneRenderer::Generate(out.data() + at, static_cast<int>(next - at), hz, phase,
                                          rate);
    at = std::max(at, next);
    hz = change.hz;
  }
  pc::hostkit::ToneRenderer::Generate(out.data() + at, static_cast<int>(out.size() - at), hz, phase,
                                      rate);
  return out;
}

}  // namespace viewer

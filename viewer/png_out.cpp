#include "viewer/png_out.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pc/pixels/png_file.h"
#include "viewer/command_line.h"
#include "viewer/files.h"
#include "viewer/offscreen.h"

namespace viewer {

void PicturePixels(const Picture& picture, const pc::pixels::Font& font, bool nine_dots,
                   pc::pixels::RgbImage& out) {
  pc::terminal::ScreenImage image;
  image.cols = picture.cols;
  image.rows = std::max(UsedRows(picture), 1);
  image.cells.assign(picture.cells.begin(),
                     picture.cells.begin() + static_cast<ptrdiff_t>(image.rows) * image.cols);
  image.cells.resize(static_cast<size_t>(image.rows) * image.cols, 0x0720);
  image.blink_enabled = picture.blink;
  image.cursor_visible = false;
  pc::pixels::RenderPixels(image, font, {.nine_dots = nine_dots}, true, false, out);
}

int RunPng(const std::string& path, const pc::pixels::PixelArgs& pixels, int8_t blink_lock,
           std::string& errors) {
  pc::pixels::Font font;
  std::string error;
  if (!pc::pixels::LoadFont(pixels.font, font, &error)) {
    errors += "zevo: " + error + "\n";
    return 2;
  }
  ScreenFile file;
  if (!LoadScreenFile(path, file, error)) {
    errors += "zevo: " + path + ": " + error + "\n";
    return 1;
  }
  for (const std::string& problem : file.sauce.problems)
    errors += "zevo: " + path + ": " + problem + "\n";
  OffscreenOptions options;
  options.blink_lock = blink_lock;
  pc::pixels::RgbImage image;
  PicturePixels(DrawOffscreen(file.bytes, file.sauce, options), font, pixels.nine_dots, image);
  if (!pc::pixels::WritePng(pixels.png, image, &error, {.scale = pixels.scale})) {
    errors += "zevo: " + error + "\n";
    return 1;
  }
  return 0;
}

int PngCommandLine(int argc, char** argv, const pc::pixels::PixelArgs& pixels) {
  const char* arg0 = argc > 0 ? argv[0] : "zevo";
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  Options options;
  std::string error;
  if (ParseOptions(args, options, error) && options.mode != Mode::Show)
    error = "--png goes with no other of --view, --print and --info";
  std::erase(options.rest, std::string("--"));
  if (error.empty() && options.rest.size() != 1) error = "--png needs one screen file";
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", arg0, error.c_str());
    return 2;
  }
  std::string errors;
  int code = RunPng(options.rest[0], pixels, options.blink_lock, errors);
  std::fputs(errors.c_str(), stderr);
  return code;
}

}  // namespace viewer

#include "pc/pixels/pixel_args.h"

#include <string_view>

#include "pc/pixels/png_file.h"
#include "pc/runtime.h"

namespace pc::pixels {

bool ParsePixelArgs(int& argc, char** argv, PixelArgs& args, std::string* error) {
  int out = 1;
  bool done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!done && arg == "--") done = true;
    if (done) {
      argv[out++] = argv[i];
      continue;
    }
    if (arg == "--window") {
      args.window = true;
      continue;
    }
    if (arg == "--aspect") {
      args.aspect = true;
      continue;
    }
    std::string* target = nullptr;
    std::string width, scale;
    std::string_view name;
    for (std::string_view option : {"--png", "--font", "--cell-width", "--scale"}) {
      if (arg == option || (arg.starts_with(option) && arg[option.size()] == '=')) name = option;
    }
    if (name.empty()) {
      argv[out++] = argv[i];
      continue;
    }
    target = name == "--png"          ? &args.png
             : name == "--font"       ? &args.font
             : name == "--cell-width" ? &width
                                      : &scale;
    if (arg.size() > name.size()) {
      *target = arg.substr(name.size() + 1);
    } else if (i + 1 < argc) {
      *target = argv[++i];
    } else {
      if (error) *error = std::string(name) + " needs a value";
      return false;
    }
    if (target->empty()) {
      if (error) *error = std::string(name) + " needs a value";
      return false;
    }
    if (target == &width) {
      if (width != "8" && width != "9") {
        if (error) *error = "--cell-width is 8 or 9, not '" + width + "'";
        return false;
      }
      args.nine_dots = width == "9";
    }
    if (target == &scale) {
      if (scale.size() != 1 || scale[0] < '1' || scale[0] > '0' + kMaxPngScale) {
        if (error) *error = "--scale is 1 to 4, not '" + Printable(scale) + "'";
        return false;
      }
      args.scale = scale[0] - '0';
    }
  }
  if (args.scale != 1 && args.png.empty()) {
    if (error) *error = "--scale goes with --png";
    return false;
  }
  argc = out;
  argv[argc] = nullptr;
  return true;
}

}  // namespace pc::pixels

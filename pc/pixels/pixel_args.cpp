#include "pc/pixels/pixel_args.h"

#include <string_view>

#include "pc/runtime.h"

namespace pc::pixels {

std::vector<OptionSpec> PixelOptionTable(PixelArgs& args) {
  auto text = [](std::string& to) { return [&to](std::string_view v) { to = v; }; };
  return {
      {.name = "--window", .target = [&args](std::string_view) { args.window = true; }},
      {.name = "--aspect", .target = [&args](std::string_view) { args.aspect = true; }},
      {.name = "--png", .takes_value = true, .target = text(args.png)},
      {.name = "--font", .takes_value = true, .target = text(args.font)},
      {.name = "--cell-width",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             return v == "8" || v == "9" ? std::string()
                                         : "--cell-width is 8 or 9, not '" + Printable(v) + "'";
           },
       .target = [&args](std::string_view v) { args.nine_dots = v == "9"; }},
  };
}

bool ParsePixelArgs(int& argc, char** argv, PixelArgs& args, std::string* error) {
  const std::vector<OptionSpec> table = PixelOptionTable(args);
  return ParseArgv(argc, argv, table, error);
}

}  // namespace pc::pixels

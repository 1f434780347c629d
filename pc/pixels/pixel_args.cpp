/*
 * Builds the option table for the pixel display's flags and parses argv with it. Each row's target
 * writes into the caller's PixelArgs, captured by reference, so the table must not outlive args.
 * ParsePixelArgs then enforces the one rule between options: a scale other than 1 needs --png.
 */
#include "pc/pixels/pixel_args.h"

#include <string_view>

#include "pc/pixels/png_file.h"
#include "pc/runtime.h"

namespace pc::pixels {

std::vector<OptionSpec> PixelOptionTable(PixelArgs& args) {
  // Returns a setter that copies the value into the string it was given, held by reference.
  auto text = [](std::string& to) { return [&to](std::string_view v) { to = v; }; };
  return {
      {.name = "--window", .target = [&args](std::string_view) { args.window = true; }},
      {.name = "--aspect",
       .target = [&args](std::string_view) { args.aspect = true, args.square = false; }},
      {.name = "--no-aspect",
       .target = [&args](std::string_view) { args.square = true, args.aspect = false; }},
      {.name = "--png", .takes_value = true, .target = text(args.png)},
      {.name = "--font",
       .takes_value = true,
       .target = [&args](std::string_view v) { args.font = v, args.font_given = true; }},
      {.name = "--cell-width",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             // An empty string means valid; only the exact values "8" and "9" pass.
             return v == "8" || v == "9" ? std::string()
                                         : "--cell-width is 8 or 9, not '" + Printable(v) + "'";
           },
       .target =
           [&args](std::string_view v) {
             // "9" turns the ninth column on, "8" turns it off.
             args.nine_dots = v == "9", args.cell_width_given = true;
           }},
      {.name = "--scale",
       .takes_value = true,
       .check =
           [](std::string_view v) {
             // A single digit from 1 to kMaxPngScale; "10" fails on its length, "0" on its range.
             return v.size() == 1 && v[0] >= '1' && v[0] <= '0' + kMaxPngScale
                        ? std::string()
                        : "--scale is 1 to " + std::to_string(kMaxPngScale) + ", not '" +
                              Printable(v) + "'";
           },
       .target =
           [&args](std::string_view v) {
             // The check has made v one digit, so v[0] - '0' is its value.
             args.scale = v[0] - '0';
             args.scale_given = true;
           }},
  };
}

bool ParsePixelArgs(int& argc, char** argv, PixelArgs& args, std::string* error) {
  const std::vector<OptionSpec> table = PixelOptionTable(args);
  if (!ParseArgv(argc, argv, table, error)) return false;
  // Checked after every option is read, so their order does not matter; --scale=1 without --png
  // passes.
  if (args.scale != 1 && args.png.empty()) {
    if (error) *error = "--scale goes with --png";
    return false;
  }
  return true;
}

}  // namespace pc::pixels

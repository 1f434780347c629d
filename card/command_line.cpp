/*
 * Parses the player's command line into BrisvaneArgs and refuses options that would do nothing in
 * the chosen run. The option table's entries write straight into the BrisvaneArgs being filled,
 * and each is marked with the run modes it serves. After parsing, CardRunOf derives the run from
 * the parsed fields, and pc::IdleOptions names any given option outside that run's modes. Help and
 * version skip that check.
 */
#include "card/command_line.h"

#include <string_view>

#include "pc/args.h"

namespace card {

namespace {

// All mode bits are set, so help and version fit any run.
constexpr uint32_t kAnyRun = ~0u;

std::string_view CardRunName(uint32_t run) {
  switch (run) {
    case kCardPlay:
      return "the card on the terminal";
    case kCardPlayWindow:
      return "the card in a window";
    case kCardPlayPixels:
      return "the card in the terminal's pixels";
    default:
      return "--make-card";
  }
}

std::vector<pc::OptionSpec> BrisvaneOptions(BrisvaneArgs& b) {
  auto flag = [](std::string_view name, uint32_t modes, bool& to) {
    return pc::OptionSpec{
        .name = name, .target = [&to](std::string_view) { to = true; }, .modes = modes};
  };
  std::vector<pc::OptionSpec> table = {
      flag("--help", kAnyRun, b.help),
      flag("-h", kAnyRun, b.help),
      flag("--version", kAnyRun, b.version),
      flag("--make-card", kCardMake, b.make_card),
  };
  pc::OptionSpec color = pc::terminal::ColorOption(b.host);
  color.modes = kCardPlay | kCardPlayPixels;
  table.push_back(std::move(color));
  pc::OptionSpec pixels = pc::terminal::PixelsOption(b.host);
  pixels.modes = kCardPlay | kCardPlayPixels;
  table.push_back(std::move(pixels));
  // A card is played, never made into a picture: no --png.
  for (pc::OptionSpec& row : pc::pixels::PixelOptionTable(b.pixels)) {
    if (row.name == "--png") continue;
    // --window serves only window runs and --scale only terminal-pixel runs; every other pixel
    // option serves both.
    row.modes = row.name == "--window"  ? kCardPlayWindow
                : row.name == "--scale" ? kCardPlayPixels
                                        : kCardPlayWindow | kCardPlayPixels;
    table.push_back(std::move(row));
  }
  return table;
}

}  // namespace

uint32_t CardRunOf(const BrisvaneArgs& b) {
  // Checked in order: --make-card outranks --window, and --window outranks a pixel protocol.
  if (b.make_card) return kCardMake;
  if (b.pixels.window) return kCardPlayWindow;
  return b.host.pixel_protocol != pc::terminal::PixelProtocol::Off ? kCardPlayPixels : kCardPlay;
}

bool ParseBrisvaneArgs(const std::vector<std::string>& args, BrisvaneArgs& b, std::string& error) {
  // The reset must come before the table is built, because the flag targets hold references into
  // b.
  b = {};
  const std::vector<pc::OptionSpec> table = BrisvaneOptions(b);
  pc::ParsedArgs parsed = pc::ParseArgs(args, table, pc::UnknownOptions::Refuse);
  if (!parsed.ok) {
    error = parsed.error;
    return false;
  }
  b.rest = std::move(parsed.rest);
  if (b.help || b.version) return true;
  const uint32_t run = CardRunOf(b);
  if (const auto idle = pc::IdleOptions(parsed, run); !idle.empty()) {
    error = std::string(idle.front()) + " does nothing with " + std::string(CardRunName(run));
    return false;
  }
  return true;
}

}  // namespace card

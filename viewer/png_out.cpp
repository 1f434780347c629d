#include "viewer/png_out.h"

#include <algorithm>
#include <vector>

#include "pc/pixels/png_file.h"
#include "pc/pixels/truetype_font.h"
#include "pc/runtime.h"
#include "viewer/files.h"
#include "viewer/format_picture.h"
#include "viewer/offscreen.h"

namespace viewer {

namespace {

// The text mode whose 4:3 every picture's pixels take: 80 cells across, 400
// scan lines (25 rows of 16) down.
constexpr int kScreenCols = 80, kScreenLines = 400;

}  // namespace

namespace {

// The picture's drawn rows (at least one) as the display shows them, without
// a cursor.
pc::hostkit::ScreenImage DrawnScreen(const Picture& picture) {
  pc::hostkit::ScreenImage image;
  image.cols = picture.cols;
  image.rows = std::max(DrawnRows(picture), 1);
  image.cells.assign(picture.cells.begin(),
                     picture.cells.begin() + static_cast<ptrdiff_t>(image.rows) * image.cols);
  image.cells.resize(static_cast<size_t>(image.rows) * image.cols, 0x0720);
  image.blink_enabled = picture.blink;
  image.cursor_visible = false;
  return image;
}

}  // namespace

void PicturePixels(const Picture& picture, const pc::pixels::Font& font, bool nine_dots,
                   pc::pixels::RgbImage& out) {
  pc::pixels::RenderPixels(DrawnScreen(picture), font, {.nine_dots = nine_dots}, true, false, out);
}

void PictureIndexed(const Picture& picture, const pc::pixels::Font& font, bool nine_dots,
                    pc::pixels::IndexedImage& out) {
  pc::pixels::RenderIndexed(DrawnScreen(picture), font, {.nine_dots = nine_dots}, true, false, out);
}

pc::pixels::PixelArgs HintedPixels(const formats::SauceInfo& sauce,
                                   const pc::pixels::PixelArgs& given,
                                   std::vector<std::string>& notes) {
  pc::pixels::PixelArgs out = given;
  if (sauce.status != formats::SauceStatus::Found) return out;
  const formats::SauceRecord& r = sauce.record;
  if (!given.cell_width_given && r.letter_spacing() == formats::LetterSpacing::Eight)
    out.nine_dots = false;
  if (!given.cell_width_given && r.letter_spacing() == formats::LetterSpacing::Nine)
    out.nine_dots = true;
  if (!given.aspect && !given.square && r.aspect() == formats::AspectHint::Stretch)
    out.aspect = true;
  if (!given.font_given && r.HasPictureFlags() && !r.tinfo_s.empty()) {
    std::string note;
    out.font = pc::pixels::FontFileForName(r.tinfo_s, &note);
    if (!note.empty()) notes.push_back(note);
  }
  return out;
}

std::string HintLines(const formats::SauceInfo& sauce) {
  if (sauce.status != formats::SauceStatus::Found || !sauce.record.HasPictureFlags()) return "";
  const formats::SauceRecord& r = sauce.record;
  std::vector<std::string> notes;
  const pc::pixels::PixelArgs hinted = HintedPixels(sauce, {}, notes);
  std::string honoured = r.ice() ? "iCE colours (every output)" : "blinking (every output)";
  std::string pixels;
  auto add = [&pixels](const std::string& what) { pixels += (pixels.empty() ? "" : ", ") + what; };
  if (r.letter_spacing() == formats::LetterSpacing::Eight ||
      r.letter_spacing() == formats::LetterSpacing::Nine)
    add(std::string(hinted.nine_dots ? "9" : "8") + "-pixel letters");
  if (r.aspect() == formats::AspectHint::Stretch) add("4:3 aspect");
  if (r.aspect() == formats::AspectHint::Square) add("square pixels");
  if (!r.tinfo_s.empty() && notes.empty()) add("its font");
  if (!pixels.empty()) honoured += "; " + pixels + " (--png, --window)";
  std::string out = "Honoured:  " + honoured + "\n";
  for (const std::string& note : notes) out += "Note:      " + note + "\n";
  return out;
}

int AspectHeight(int width, int rows) {
  // Text mode's rows (25) fill the height of a 4:3 screen, width * 3 / 4.
  constexpr int kScreenRows = 25;
  return static_cast<int>(int64_t{width} * 3 * rows / (4 * kScreenRows));
}

bool WriteFilePng(const std::string& path, const std::string& target,
                  const pc::pixels::Font& given_font, const pc::pixels::PixelArgs& pixels,
                  int8_t blink_lock, std::vector<std::string>& notes, std::string& failure,
                  int width) {
  const pc::pixels::Font* font_for_file = &given_font;
  ScreenFile file;
  std::string error;
  if (!LoadScreenFile(path, file, error)) {
    failure = pc::Printable(path) + ": " + error;
    return false;
  }
  notes.insert(notes.end(), file.sauce.problems.begin(), file.sauce.problems.end());
  const pc::pixels::PixelArgs hinted = HintedPixels(file.sauce, pixels, notes);
  // The font the record names, where it is another than the one loaded.
  pc::pixels::Font named;
  if (hinted.font != pixels.font) {
    std::string why;
    if (pc::pixels::LoadFont(hinted.font, named, &why))
      font_for_file = &named;
    else
      notes.push_back(why + "; drawn in the given font");
  }
  const pc::pixels::Font& font = *font_for_file;
  // Palette entries for up to 256 colours, else RGB. The palette picture is
  // kept by each thread from one file to the next: no fresh pages.
  thread_local pc::pixels::IndexedImage indexed;
  pc::pixels::RgbImage image;
  bool rgb = false;
  int aspect_height = 0;
  const auto width_px = [&] { return rgb ? image.width : indexed.width; };
  const auto height_px = [&] { return rgb ? image.height : indexed.height; };
  // Every scan line as tall as on the 80-column screen at 4:3, whatever
  // the picture's width and font.
  auto format_aspect = [&](int cols) {
    const int64_t screen_width = int64_t{width_px() / cols} * kScreenCols;
    return static_cast<int>(height_px() * screen_width * 3 / (4 * kScreenLines));
  };
  auto format_pixels = [&](const formats::Picture& art, bool nine_dots) {
    rgb = !FormatPictureIndexed(art, font, nine_dots, indexed);
    if (rgb) FormatPicturePixels(art, font, nine_dots, image);
    aspect_height = format_aspect(art.width);
  };
  if (formats::Picture art; ReadFormatPicture(file, art, width)) {
    notes.insert(notes.end(), art.notes.begin(), art.notes.end());
    // A font of the file's own was drawn in 8-pixel cells, its glyphs
    // joining across them: no ninth column unless --cell-width asks for it.
    const bool own_font = !art.font.IsDefault();
    format_pixels(art, own_font && !pixels.cell_width_given ? false : hinted.nine_dots);
  } else {
    std::string note;
    const Picture picture = DrawForExport(file, blink_lock, width, note);
    if (!note.empty()) notes.push_back(note);
    if (!picture.colors.empty()) {
      format_pixels(FromDrawnPicture(picture), hinted.nine_dots);
    } else {
      PictureIndexed(picture, font, hinted.nine_dots, indexed);
      // As the 80-column screen's 4:3 gives it, whatever the width.
      aspect_height =
          AspectHeight(indexed.width / picture.cols * kScreenCols, std::max(DrawnRows(picture), 1));
    }
  }
  file = {};  // the file's bytes go before the picture is compressed
  if (hinted.aspect && rgb) {
    pc::pixels::RgbImage square = std::move(image);
    pc::pixels::ResampleRows(square, aspect_height, image);
  } else if (hinted.aspect) {
    pc::pixels::IndexedImage square = std::move(indexed);
    pc::pixels::ResampleRows(square, aspect_height, indexed);
  }
  const bool written = rgb ? pc::pixels::WritePng(target, image, &error, {.scale = pixels.scale})
                           : pc::pixels::WritePng(target, indexed, &error, {.scale = pixels.scale});
  if (!written) {
    failure = pc::Printable(error);
    return false;
  }
  return true;
}

int RunPng(const std::string& path, const pc::pixels::PixelArgs& pixels, int8_t blink_lock,
           std::string& errors, int width) {
  pc::pixels::Font font;
  std::string error;
  // The font's and the picture's messages quote their paths: made printable whole.
  if (!pc::pixels::LoadFont(pixels.font, font, &error)) {
    errors += "zevo: " + pc::Printable(error) + "\n";
    return 2;
  }
  std::vector<std::string> notes;
  const bool written =
      WriteFilePng(path, pixels.png, font, pixels, blink_lock, notes, error, width);
  for (const std::string& note : notes)
    errors += "zevo: " + pc::Printable(path) + ": " + note + "\n";
  if (!written) {
    errors += "zevo: " + error + "\n";
    return 1;
  }
  return 0;
}

}  // namespace viewer

#include "pc/pixels/truetype_font.h"

#include <dlfcn.h>
#include <ft2build.h>
#include <sys/stat.h>
#include FT_FREETYPE_H

#include <cstring>
#include <mutex>

#include "pc/cp437.h"
#include "pc/runtime.h"

namespace pc::pixels {

namespace {

// clang-format off
#define ZV_FT_FUNCTIONS(X)                                                                  \
  X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Memory_Face) X(FT_Done_Face)             \
  X(FT_Set_Pixel_Sizes) X(FT_Get_Char_Index) X(FT_Load_Glyph) X(FT_Render_Glyph)
// clang-format on

struct FreeType {
#define ZV_FT_MEMBER(name) decltype(&::name) name = nullptr;
  ZV_FT_FUNCTIONS(ZV_FT_MEMBER)
#undef ZV_FT_MEMBER
};

const FreeType* LoadFreeType(std::string* error) {
  static FreeType ft;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    // The handle stays open for the whole run: the functions live in it.
    void* lib = dlopen(kFreeTypeLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = std::string("cannot load ") + kFreeTypeLibrary + ": " + (why ? why : "not found");
      return;
    }
#define ZV_FT_LOAD(name)                                                     \
  if (failure.empty()) {                                                     \
    ft.name = reinterpret_cast<decltype(ft.name)>(dlsym(lib, #name));        \
    if (!ft.name) failure = std::string(kFreeTypeLibrary) + " lacks " #name; \
  }
    ZV_FT_FUNCTIONS(ZV_FT_LOAD)
#undef ZV_FT_LOAD
  });
  if (!failure.empty()) {
    if (error) *error = failure;
    return nullptr;
  }
  return &ft;
}

// One owner for the library and face handles of one decoding.
struct FaceHolder {
  const FreeType* ft = nullptr;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~FaceHolder() {
    if (face) ft->FT_Done_Face(face);
    if (lib) ft->FT_Done_FreeType(lib);
  }
};

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The size of one font pixel in font units, and the glyphs' size in pixels:
// a pixel font's advance is 8 or 9 pixels, and its em, ascender and descender
// are whole pixels.
bool PixelGrid(FT_Face face, int& unit, int& width, int& height, int& ascent) {
  const int advance = face->max_advance_width;
  for (int w : {9, 8}) {
    if (advance <= 0 || advance % w != 0) continue;
    const int u = advance / w;
    if (face->units_per_EM % u != 0 || face->ascender % u != 0 || face->descender % u != 0)
      continue;
    const int h = (face->ascender - face->descender) / u;
    if (h < kMinTrueTypeHeight || h > kMaxTrueTypeHeight) continue;
    unit = u, width = w, height = h, ascent = face->ascender / u;
    return true;
  }
  return false;
}

}  // namespace

std::string FontFileForName(std::string_view name, std::string* note) {
  // The text modes' ROM fonts: VGA 8 x 16, its 50-row mode's 8 x 8, its
  // 640 x 480 graphics mode's 8 x 19, EGA 8 x 14 and its 43-row 8 x 8.
  struct Named {
    std::string_view name;
    const char* file;  // nullptr: the default font
  };
  static constexpr Named kFonts[] = {
      {"IBM VGA", nullptr},
      {"IBM VGA50", "/usr/share/fonts/pc/Px_IBM_BIOS.ttf"},
      {"IBM VGA25G", "/usr/share/fonts/pc/Px_VGA_SquarePx.ttf"},
      {"IBM EGA", "/usr/share/fonts/pc/Px_IBM_EGA8.ttf"},
      {"IBM EGA43", "/usr/share/fonts/pc/Px_IBM_BIOS.ttf"},
  };
  std::string_view base = name, page;
  if (const size_t space = name.rfind(' ');
      space != std::string_view::npos && space + 1 < name.size() &&
      name.find_first_not_of("0123456789", space + 1) == std::string_view::npos) {
    base = name.substr(0, space), page = name.substr(space + 1);
  }
  auto say = [note](const std::string& text) {
    if (note) *note = text;
  };
  for (const Named& f : kFonts) {
    if (f.name != base) continue;
    if (!page.empty() && page != "437")
      say("no code page " + std::string(page) + " font here: drawn in code page 437");
    if (!f.file) return "";
    struct stat st {};
    if (::stat(f.file, &st) != 0) {
      say("the " + std::string(base) + " font needs fonts-pc: drawn in the default font");
      return "";
    }
    return f.file;
  }
  say("no font for '" + Printable(name) + "' here: drawn in IBM VGA");
  return "";
}

bool LooksLikeTrueType(std::span<const uint8_t> data) {
  static constexpr uint8_t kTrueType[] = {0, 1, 0, 0}, kApple[] = {'t', 'r', 'u', 'e'},
                           kOpenType[] = {'O', 'T', 'T', 'O'};
  if (data.size() < 4) return false;
  for (const uint8_t* magic : {kTrueType, kApple, kOpenType})
    if (std::memcmp(data.data(), magic, 4) == 0) return true;
  return false;
}

bool DecodeTrueTypeFont(std::span<const uint8_t> data, Font& font, std::string* error) {
  std::string why;
  FaceHolder h;
  h.ft = LoadFreeType(&why);
  if (!h.ft) return Fail(error, why);
  const FreeType& ft = *h.ft;
  if (ft.FT_Init_FreeType(&h.lib) != 0) return Fail(error, "FreeType does not start");
  if (ft.FT_New_Memory_Face(h.lib, data.data(), static_cast<FT_Long>(data.size()), 0, &h.face) != 0)
    return Fail(error, "not a font FreeType reads");
  FT_Face face = h.face;
  int unit = 0, width = 0, height = 0, ascent = 0;
  if (!FT_IS_SCALABLE(face) || !PixelGrid(face, unit, width, height, ascent))
    return Fail(error, "not a pixel font with glyphs 8 or 9 pixels wide and 8 to 32 high");
  // At this size one font pixel is one pixel: the outlines fall on pixel edges
  // and the monochrome rasteriser fills exactly the font's pixels.
  const auto ppem = static_cast<FT_UInt>(face->units_per_EM / unit);
  if (ft.FT_Set_Pixel_Sizes(face, ppem, ppem) != 0)
    return Fail(error, "FreeType cannot size the font");

  Font out;
  out.width = width;
  out.height = height;
  out.row_bytes = (width + 7) / 8;
  const size_t glyph_bytes = static_cast<size_t>(height * out.row_bytes);
  out.bits.assign(256 * glyph_bytes, 0);  // a glyph the font lacks stays blank
  for (int c = 0; c < 256; ++c) {
    const FT_UInt index = ft.FT_Get_Char_Index(face, pc::kCp437Glyph[c]);
    if (index == 0) continue;
    // Every point of a pixel font's outline lies on the pixel grid; a font
    // drawn at twice the width (fonts-pc's "-2x") or a real outline does not.
    if (ft.FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
      return Fail(error, "FreeType cannot read glyph " + std::to_string(c));
    const FT_Outline& outline = face->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i)
      if (outline.points[i].x % unit != 0 || outline.points[i].y % unit != 0)
        return Fail(error, "not a pixel font: glyph " + std::to_string(c) + " is off the grid");
    if (ft.FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) != 0 ||
        ft.FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
      return Fail(error, "FreeType cannot draw glyph " + std::to_string(c));
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left, top = ascent - face->glyph->bitmap_top;
    uint8_t* glyph = out.bits.data() + static_cast<size_t>(c) * glyph_bytes;
    for (int y = 0; y < static_cast<int>(bm.rows); ++y) {
      const int gy = top + y;
      if (gy < 0 || gy >= height) continue;
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < static_cast<int>(bm.width); ++x) {
        const int gx = left + x;
        if (gx < 0 || gx >= width || !((src[x >> 3] >> (7 - (x & 7))) & 1)) continue;
        glyph[gy * out.row_bytes + (gx >> 3)] |= static_cast<uint8_t>(0x80 >> (gx & 7));
      }
    }
  }
  font = std::move(out);
  return true;
}

}  // namespace pc::pixels

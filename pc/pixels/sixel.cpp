#include "pc/pixels/sixel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pc::pixels {

namespace {

// A sixel is a column of six pixels: its six bits plus 63 make the character.
constexpr char kSixelBase = 63;
constexpr int kBandRows = 6;

uint32_t Pack(const uint8_t* p) {
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The rectangle's pixels as register numbers, and the registers' colours in
// the order of first use.
struct Indexed {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  std::vector<uint32_t> colours;
};

bool IndexRect(const RgbImage& image, PixelRect rect, Indexed& out) {
  out.width = rect.width, out.height = rect.height;
  out.index.resize(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
  out.colours.clear();
  uint32_t last = 0;
  int last_index = -1;
  size_t i = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint8_t* p = image.At(rect.x, y);
    for (int x = 0; x < rect.width; ++x, p += 3) {
      const uint32_t c = Pack(p);
      if (last_index < 0 || c != last) {
        auto at = std::find(out.colours.begin(), out.colours.end(), c);
        if (at == out.colours.end()) {
          if (out.colours.size() >= kSixelRegisters) return false;
          at = out.colours.insert(at, c);
        }
        last = c, last_index = static_cast<int>(at - out.colours.begin());
      }
      out.index[i++] = static_cast<uint8_t>(last_index);
    }
  }
  return true;
}

void AppendNumber(std::string& out, int n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, static_cast<size_t>(len));
}

// `count` sixels `ch`: repeated, or as a repeat introducer where that is shorter.
void AppendRun(std::string& out, char ch, int count) {
  if (count > 3) {
    out += '!';
    AppendNumber(out, count);
    out += ch;
  } else {
    out.append(static_cast<size_t>(count), ch);
  }
}

// One colour's sixels of a band, from the first column to its last set one.
void AppendLine(std::string& out, const uint8_t* bits, int width) {
  int end = width;
  while (end > 0 && bits[end - 1] == 0) --end;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && bits[x + run] == bits[x]) ++run;
    AppendRun(out, static_cast<char>(kSixelBase + bits[x]), run);
    x += run;
  }
}

// The buffers of AppendBand.
struct BandScratch {
  std::vector<uint8_t> painted, free, line;
};

// One band's sixels: the colours in `order`, each over the ones before it.
// bits: each colour's sixels of the band, w columns a colour; all: the bits
// of the band's rows.
void AppendBand(const uint8_t* bits, int w, uint8_t all, const std::vector<int>& order,
                BandScratch& s, std::string& out) {
  s.painted.assign(static_cast<size_t>(w), 0);
  s.free.resize(static_cast<size_t>(w));
  s.line.resize(static_cast<size_t>(w));
  for (size_t k = 0; k < order.size(); ++k) {
    const uint8_t* own = bits + static_cast<size_t>(order[k]) * w;
    int end = w;
    while (end > 0 && own[end - 1] == 0) --end;
    for (int x = 0; x < end; ++x)
      s.free[static_cast<size_t>(x)] =
          static_cast<uint8_t>(all & ~s.painted[static_cast<size_t>(x)]);
    // Each column's sixel sets what must be set and nothing painted before;
    // within that, one value for as many columns as it can: the fewest runs.
    for (int x = 0; x < end;) {
      uint8_t need = own[x], may = s.free[static_cast<size_t>(x)];
      int stop = x + 1;
      for (; stop < end; ++stop) {
        const uint8_t n2 = need | own[stop], m2 = may & s.free[static_cast<size_t>(stop)];
        if ((n2 & ~m2) != 0) break;
        need = n2, may = m2;
      }
      std::fill(s.line.begin() + x, s.line.begin() + stop, may);
      x = stop;
    }
    for (int x = 0; x < end; ++x) s.painted[static_cast<size_t>(x)] |= own[x];
    if (k > 0) out += '$';
    out += '#';
    AppendNumber(out, order[k]);
    AppendLine(out, s.line.data(), end);
  }
}

}  // namespace

int SixelPercent(uint8_t component) {
  return (component * 100 + 127) / 255;
}

bool EncodeSixel(const RgbImage& image, PixelRect rect, std::string& out) {
  if (rect.empty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > image.width ||
      rect.y + rect.height > image.height)
    return false;
  Indexed px;
  if (!IndexRect(image, rect, px)) return false;
  const int w = px.width, n = static_cast<int>(px.colours.size());

  // P2=1: zero bits leave the pixel as it is. Raster attributes: square
  // pixels, the rectangle's size.
  out += "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, w);
  out += ';';
  AppendNumber(out, px.height);
  for (int c = 0; c < n; ++c) {
    const uint32_t rgb = px.colours[static_cast<size_t>(c)];
    out += '#';
    AppendNumber(out, c);
    out += ";2;";
    AppendNumber(out, SixelPercent(static_cast<uint8_t>(rgb >> 16)));
    out += ';';
    AppendNumber(out, SixelPercent(static_cast<uint8_t>(rgb >> 8)));
    out += ';';
    AppendNumber(out, SixelPercent(static_cast<uint8_t>(rgb)));
  }

  std::vector<uint8_t> bits(static_cast<size_t>(n) * static_cast<size_t>(w));
  std::vector<int> count(static_cast<size_t>(n)), order;
  BandScratch scratch;
  for (int y0 = 0; y0 < px.height; y0 += kBandRows) {
    const int rows = std::min(kBandRows, px.height - y0);
    const uint8_t all = static_cast<uint8_t>((1 << rows) - 1);
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(count.begin(), count.end(), 0);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* idx = px.index.data() + static_cast<size_t>(y0 + r) * w;
      for (int x = 0; x < w; ++x) {
        bits[static_cast<size_t>(idx[x]) * w + x] |= static_cast<uint8_t>(1 << r);
        ++count[idx[x]];
      }
    }
    // The band's colours from the most common, each laid over the ones
    // before it; it may also set pixels of the ones after it (they paint
    // over them), which makes long runs: the first fills the whole band.
    order.clear();
    for (int c = 0; c < n; ++c)
      if (count[static_cast<size_t>(c)] > 0) order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return count[static_cast<size_t>(a)] > count[static_cast<size_t>(b)];
    });
    if (y0 > 0) out += '-';
    AppendBand(bits.data(), w, all, order, scratch, out);
  }
  out += "\x1b\\";
  return true;
}

}  // namespace pc::pixels

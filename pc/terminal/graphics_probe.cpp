#include "pc/terminal/graphics_probe.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pc::terminal {

namespace {

// The longest answer kept whole; longer ones are not answers of ours.
constexpr size_t kMaxAnswer = 256;

std::vector<int> Params(std::string_view body) {
  std::vector<int> out;
  int v = 0;
  bool any = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0'), any = true;
      if (v > 100000) v = 100000;
    } else if (c == ';') {
      out.push_back(any ? v : 0), v = 0, any = false;
    }
  }
  out.push_back(any ? v : 0);
  return out;
}

}  // namespace

std::string GraphicsQuestions() {
  char kitty[96];
  std::snprintf(kitty, sizeof kitty, "\x1b_Gi=%u,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", kKittyProbeId);
  return std::string(kitty) + "\x1b[?1;1;0S" + "\x1b[16t" + "\x1b[c";
}

PixelProtocol ChooseProtocol(PixelProtocol wanted, const GraphicsFindings& found) {
  if (wanted != PixelProtocol::Auto) return wanted;
  if (found.kitty) return PixelProtocol::Kitty;
  if (found.sixel) return PixelProtocol::Sixel;
  return PixelProtocol::Off;
}

void GraphicsProbe::Feed(std::string_view bytes, std::string& other) {
  for (char c : bytes) {
    switch (state_) {
      case State::Ground:
        if (c == '\x1b') {
          state_ = State::Esc;
          seq_.assign(1, c);
        } else {
          other += c;
        }
        break;
      case State::Esc:
        seq_ += c;
        if (c == '[') {
          state_ = State::Csi;
        } else if (c == '_') {
          state_ = State::Apc;
        } else {
          // Not an answer (Alt and a key, say): the bytes go on.
          other += seq_;
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        seq_ += c;
        if (c >= 0x40 && c <= 0x7E) {
          EndCsi(c, other);
          state_ = State::Ground;
        } else if (seq_.size() > kMaxAnswer) {
          other += seq_;
          state_ = State::Ground;
        }
        break;
      case State::Apc:
      case State::ApcEsc:
        // Application strings are never keys: they are taken whole.
        if (state_ == State::ApcEsc && c == '\\') {
          EndApc();
          state_ = State::Ground;
          break;
        }
        state_ = c == '\x1b' ? State::ApcEsc : State::Apc;
        if (seq_.size() < kMaxAnswer) seq_ += c;
        break;
    }
  }
}

void GraphicsProbe::EndCsi(char final, std::string& other) {
  // seq_ is ESC [ ... final.
  const std::string_view body = std::string_view(seq_).substr(2, seq_.size() - 3);
  if (final == 'c' && body.starts_with('?')) {
    found_.answered = true;
    for (int p : Params(body.substr(1)))
      if (p == 4) found_.sixel = true;
    return;
  }
  if (final == 'S' && body.starts_with('?')) {
    // XTSMGRAPHICS: item 1 (colour registers), status 0 (success), value.
    std::vector<int> p = Params(body.substr(1));
    if (p.size() >= 3 && p[0] == 1 && p[1] == 0) found_.sixel_registers = p[2];
    return;
  }
  if (final == 't') {
    std::vector<int> p = Params(body);
    if (p.size() == 3 && p[0] == 6) {
      found_.cell_h = p[1], found_.cell_w = p[2];
      return;
    }
  }
  other += seq_;  // a key (an arrow, a function key) or a report not asked for
}

void GraphicsProbe::EndApc() {
  // ESC _ G i=31;OK ESC \ (or an error text after the semicolon).
  const std::string_view body = std::string_view(seq_).substr(2);
  if (!body.starts_with('G')) return;
  const size_t semi = body.find(';');
  if (semi == std::string_view::npos) return;
  const std::string_view keys = body.substr(1, semi - 1), message = body.substr(semi + 1);
  if (keys.find("i=" + std::to_string(kKittyProbeId)) != std::string_view::npos &&
      message.starts_with("OK"))
    found_.kitty = true;
}

}  // namespace pc::terminal

#include "pc/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "pc/host.h"
#include "pc/pc.h"

namespace pc {

namespace {

[[noreturn]] void Terminate() {
  // An end in the middle of a drawing: the exit procedures read Esc as a key.
  KbdWatchEsc(false);
  // Run the exit chain: each procedure may install its predecessor again.
  while (g_runtime().ExitProc) {
    ExitProcType proc = g_runtime().ExitProc;
    g_runtime().ExitProc = nullptr;
    proc();
  }
  if (g_runtime().ErrorAddr != 0) WriteStdOut(RuntimeErrorText() + "\r\n");
  ActiveHost().Exit(g_runtime().ExitCode);
  std::abort();  // Exit does not return
}

}  // namespace

void WriteStdOut(std::string_view text) {
  if (g_runtime().StdOut)
    g_runtime().StdOut(text);
  else
    ActiveHost().WriteStdout(text);
}

namespace {

// The length of the UTF-8 sequence at the start of `s` that encodes a
// character other than a C1 control, or 0.
size_t PrintableUtf8(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t len = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC2 ? 2 : 0;
  if (len == 0 || b(0) > 0xF4 || s.size() < len) return 0;
  uint32_t cp = b(0) & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i) & 0x3F);
  }
  static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return cp <= 0x9F ? 0 : len;  // U+0080..U+009F are the C1 controls
}

// Characters that are printable but change what the text around them looks
// like: the line and paragraph separators (U+2028, U+2029) and the
// bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069), which can make a name read backwards.
bool Deceptive(uint32_t cp) {
  return (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

uint32_t DecodeUtf8(std::string_view s, size_t len) {
  uint32_t cp = static_cast<uint8_t>(s[0]) & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<uint8_t>(s[i]) & 0x3F);
  return cp;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (size_t len = c >= 0x80 ? PrintableUtf8(text.substr(i)) : 0) {
      if (const uint32_t cp = DecodeUtf8(text.substr(i), len); Deceptive(cp)) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", cp);
        out += buf;
      } else {
        out.append(text.substr(i, len));
      }
      i += len;
      continue;
    }
    AppendEscaped(out, c);
    ++i;
  }
  return out;
}

void AppendEscaped(std::string& out, uint8_t byte) {
  switch (byte) {
    case 0x1B:
      out += "\\e";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\a':
      out += "\\a";
      break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", byte);
      out += buf;
    }
  }
}

std::string RuntimeErrorText() {
  // The code address is the segment:offset of the failing call in the
  // original; here it only needs to be stable, so it is a fixed fake address.
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %04X:%04X.", g_runtime().ExitCode,
                g_runtime().ErrorAddr >> 16, g_runtime().ErrorAddr & 0xFFFF);
  return buf;
}

void Halt(int code) {
  g_runtime().ExitCode = code;
  g_runtime().ErrorAddr = 0;
  Terminate();
}

void RunError(int code) {
  g_runtime().ExitCode = code;
  g_runtime().ErrorAddr = 0x0000'0A3Cu;
  Terminate();
}

}  // namespace pc

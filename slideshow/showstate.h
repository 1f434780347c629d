// The slide show's shared state, the program's end on request, and the small
// screen utilities of the slide show: border colour and upper-casing (the
// string writer that goes straight to video memory, WriteDirect, is with the
// video primitives in render/console.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "render/console.h"

namespace slideshow {

// A string of at most N characters: assigning a longer value keeps its first
// N characters without notice.
template <size_t N>
class ShortStr {
 public:
  static constexpr size_t kMax = N;
  ShortStr() = default;
  ShortStr(std::string_view s) : s_(s.substr(0, N)) {}
  ShortStr(const char* s) : ShortStr(std::string_view(s)) {}
  ShortStr(const std::string& s) : ShortStr(std::string_view(s)) {}
  ShortStr& operator=(std::string_view s) {
    s_.assign(s.substr(0, N));
    return *this;
  }
  ShortStr& operator=(const char* s) { return *this = std::string_view(s); }
  ShortStr& operator=(const std::string& s) { return *this = std::string_view(s); }

  const std::string& str() const { return s_; }
  operator std::string_view() const { return s_; }
  const char* c_str() const { return s_.c_str(); }
  size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  char operator[](size_t i) const { return s_[i]; }
  void clear() { s_.clear(); }

  friend bool operator==(const ShortStr& a, std::string_view b) { return a.s_ == b; }
  friend std::string operator+(const ShortStr& a, std::string_view b) {
    return a.s_ + std::string(b);
  }
  friend std::string operator+(std::string_view a, const ShortStr& b) {
    return std::string(a) + b.s_;
  }

 private:
  template <size_t M>
  friend void MakeUpper(ShortStr<M>& text);
  std::string s_;
};

struct ShowStateRec {
  ShortStr<79> StartDir;     // the directory at start; ExitHandler returns to it
  std::string CurDir;        // the current directory, the whole Linux path
  ShortStr<12> CurFileName;  // the file being shown; PlayFile opens this name
  ShortStr<79> CurPath;      // copy of CurFileName for the path split
  ShortStr<67> CurDirPart;
  ShortStr<8> CurNamePart;
  ShortStr<4> CurExt;        // with its dot, or empty
  uint16_t DrawDelay = 0;    // ms after every byte fed to the interpreter
  uint16_t ScreenDelay = 0;  // ms an Auto show waits after a file
  bool AutoMode = false;
  bool StatusBar = false;  // the start-up sets it
  bool SingleFile = false;
  bool StopShow = false;
  bool PickMode = false;
  uint8_t BorderColor = 0;  // 0..15
  int16_t TagCount = 0;
  int16_t FileIndex = 0;  // 1-based
  // The names of a Repeat show, indexed 1..12 (slot 0 is not used).
  std::array<ShortStr<12>, 13> RepeatSlots{};
  uint8_t ContinueAnswer = 0;
  pc::ExitProcType SavedExitProc = nullptr;
};

// The show of the current machine.
inline ShowStateRec& ShowState() {
  return pc::Record<ShowStateRec>();
}

// Text attribute 7, a black border (BorderColor keeps its value), then the
// program ends with exit code 0.
[[noreturn]] void QuitShow();
// Video BIOS: the border (overscan) colour.
void SetBorderColor(uint8_t colour);
// a-z to A-Z in place; every other character stays.
void MakeUpper(std::string& text);
template <size_t N>
void MakeUpper(ShortStr<N>& text) {
  MakeUpper(text.s_);
}

}  // namespace slideshow

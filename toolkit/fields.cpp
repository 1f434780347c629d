#include "toolkit/fields.h"

#include <algorithm>

#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

namespace {

// What one field definition costs on the kit's heap.
constexpr uint32_t kFieldBytes = 64;

// The largest value a byte field holds.
constexpr int kByteMax = 255;

void Beep() {
  pc::BiosBeep();
}

void DefineField(int col, int row, std::string_view prompt, uint8_t type, uint8_t width) {
  if (!KitAlloc(kFieldBytes)) FatalError(kErrNoMemory, "Insufficient Memory [SayGet]");
  Say(col, row, prompt);
  GetField f;
  f.col = col + static_cast<int>(prompt.size());
  f.row = row;
  f.type = type;
  f.width = std::max<uint8_t>(width, 1);
  Gets().fields.push_back(f);
}

void DrawText(const GetField& f, std::string_view text) {
  for (int i = 0; i < f.width; ++i) {
    uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    WriteCell(Con().WindMinX + f.col + i, Con().WindMinY + f.row, MakeCell(ch, Kit().colors.get));
  }
}

std::string InitialText(const GetField& f) {
  std::string t = f.byte_var ? std::to_string(*f.byte_var) : *f.str_var;
  return Cut(t, f.width);
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// A byte field's value; an empty field counts as 0.
int ByteValue(std::string_view text) {
  int v = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') v = std::min(v * 10 + (c - '0'), 1000);
  return v;
}

void RangeMessage(std::string_view lo, std::string_view hi) {
  int cols = Con().WindMaxX - Con().WindMinX + 1;
  uint8_t saved_x = CursorX(), saved_y = CursorY();
  PushWindow(1, 1, cols, 1);
  Say(1, 1, Spaces(cols));
  std::string text =
      "Range = " + std::string(lo) + " to " + std::string(hi) + "   Press any key...";
  Say(1, 1, Cut(text, static_cast<size_t>(cols)));
  if (WaitKey() == 0) WaitKey();
  PopWindow();
  MoveCursor(saved_x, saved_y);
}

// Whether the field may be left with this text; beeps (and tells the range)
// when not.
bool Acceptable(const GetField& f, std::string_view text) {
  if (f.must_fill && IsBlank(text)) {
    Beep();
    return false;
  }
  bool out;
  std::string lo = f.lo, hi = f.hi;
  if (f.type == kGetByte) {
    int v = ByteValue(text);
    if (!f.has_range) {
      lo = "0";
      hi = std::to_string(kByteMax);
    }
    out = v > kByteMax || (f.has_range && (v < StrToInt(f.lo) || v > StrToInt(f.hi)));
  } else {
    out = f.has_range && (text < std::string_view(f.lo) || text > std::string_view(f.hi));
  }
  if (!out) return true;
  Beep();
  if (Gets().RangeMessages) RangeMessage(lo, hi);
  return false;
}

void Store(const GetField& f, const std::string& text) {
  if (f.byte_var)
    *f.byte_var = static_cast<uint8_t>(std::min(ByteValue(text), kByteMax));
  else
    *f.str_var = text;
}

void FreeFields() {
  for (size_t i = 0; i < Gets().fields.size(); ++i) KitFree(kFieldBytes);
  Gets().fields.clear();
}

GetField* Last() {
  return Gets().fields.empty() ? nullptr : &Gets().fields.back();
}

}  // namespace

void SayGet(int col, int row, std::string_view prompt, uint8_t& var, uint8_t type, uint8_t width,
            uint8_t /*decimals*/) {
  if (type != kGetByte) FatalError(kErrBadPointer, "Field type does not fit its variable [SayGet]");
  DefineField(col, row, prompt, type, width);
  Gets().fields.back().byte_var = &var;
  DrawText(Gets().fields.back(), InitialText(Gets().fields.back()));
}

void SayGet(int col, int row, std::string_view prompt, std::string& var, uint8_t type,
            uint8_t width, uint8_t /*decimals*/) {
  if (type != kGetString)
    FatalError(kErrBadPointer, "Field type does not fit its variable [SayGet]");
  DefineField(col, row, prompt, type, width);
  Gets().fields.back().str_var = &var;
  DrawText(Gets().fields.back(), InitialText(Gets().fields.back()));
}

void PICTURE(std::string_view picture) {
  GetField* f = Last();
  if (!f || picture.empty() || picture[0] != '@') return;
  for (size_t i = 1; i < picture.size() && picture[i] != ' '; ++i) {
    char c = picture[i];
    if (c == 'K' || c == 'k') f->clear_on_key = true;
    if (c == '!') f->upper = true;
  }
}

void SetRange(std::string_view lo, std::string_view hi) {
  if (GetField* f = Last()) {
    f->has_range = true;
    f->lo = lo;
    f->hi = hi;
  }
}

void MustFill() {
  if (GetField* f = Last()) f->must_fill = true;
}

void ClearOnKey() {
  if (GetField* f = Last()) f->clear_on_key = true;
}

void ConfirmOn() {
  Gets().Confirm = true;
}
void ConfirmOff() {
  Gets().Confirm = false;
}
void EscapeOn() {
  Gets().Escape = true;
}
void EscapeOff() {
  Gets().Escape = false;
}
void RangeMessagesOn() {
  Gets().RangeMessages = true;
}
void RangeMessagesOff() {
  Gets().RangeMessages = false;
}

void ReadGets() {
  Gets().GetExitCode = kGetEnter;
  Gets().GetExitKey = 0;
  if (Gets().fields.empty()) return;

  // The cursor shows while the fields are edited, and is as before afterwards.
  const bool cursor_was_on = CursorIsOn();
  CursorOn();
  std::vector<std::string> texts;
  for (const GetField& f : Gets().fields) texts.push_back(InitialText(f));
  const int count = static_cast<int>(Gets().fields.size());
  int cur = 0;
  int pos = 0;          // cursor within the field: 0..width (width = after a full field)
  bool armed = false;   // the next character empties the field first
  bool entered = true;  // the field has just been entered

  for (;;) {
    GetField& f = Gets().fields[static_cast<size_t>(cur)];
    std::string& text = texts[static_cast<size_t>(cur)];
    const int width = f.width;
    if (entered) {
      pos = 0;
      armed = f.clear_on_key;
      entered = false;
    }
    DrawText(f, text);
    MoveCursor(f.col + std::min(pos, width - 1), f.row);

    uint8_t ch = WaitKey();
    uint8_t scan = ch == 0 ? WaitKey() : 0;
    bool was_armed = armed;
    armed = false;

    // Leave the field towards `next`; -1 ends the input.
    auto leave = [&](int next) {
      if (!Acceptable(f, text)) return false;
      if (next < 0) return true;
      cur = next;
      entered = true;
      return false;
    };
    auto finish = [&](uint8_t code, uint8_t key) {
      Gets().GetExitCode = code;
      Gets().GetExitKey = key;
      if (code != kGetEscape)
        for (int i = 0; i < count; ++i)
          Store(Gets().fields[static_cast<size_t>(i)], texts[static_cast<size_t>(i)]);
      FreeFields();
      if (!cursor_was_on) CursorOff();
    };

    if (ch == 0) {
      if (Gets().GetExitKeys.test(scan)) {
        if (leave(-1)) return finish(kGetByKey, scan);
        continue;
      }
      switch (scan) {
        case pc::scan::kLeft:
          if (pos > 0) --pos;
          break;
        case pc::scan::kRight:
          if (pos < static_cast<int>(text.size())) ++pos;
          break;
        case pc::scan::kHome:
          pos = 0;
          break;
        case pc::scan::kEnd:
          pos = static_cast<int>(text.size());
          break;
        case pc::scan::kDel:
          if (pos < static_cast<int>(text.size())) text.erase(static_cast<size_t>(pos), 1);
          break;
        case pc::scan::kIns:
          Gets().Insert = !Gets().Insert;
          break;
        case pc::scan::kUp:
        case pc::scan::kTab:  // Shift-Tab
          if (cur > 0) leave(cur - 1);
          break;
        case pc::scan::kDown:
          if (cur < count - 1) leave(cur + 1);
          break;
        default:
          Beep();
      }
      continue;
    }

    switch (ch) {
      case 13:
        if (leave(cur < count - 1 ? cur + 1 : -1)) return finish(kGetEnter, 13);
        continue;
      case 27:
        if (Gets().Escape) return finish(kGetEscape, 27);
        Beep();
        continue;
      case 9:
        if (cur < count - 1) leave(cur + 1);
        continue;
      case 8:
        if (pos > 0) text.erase(static_cast<size_t>(--pos), 1);
        continue;
      default:
        break;
    }

    if (ch < ' ' || (f.type == kGetByte && (ch < '0' || ch > '9'))) {
      Beep();
      continue;
    }
    if (was_armed) {
      text.clear();
      pos = 0;
    }
    if (f.upper) ch = UpCaseChar(ch);
    bool full = pos >= width || (Gets().Insert && static_cast<int>(text.size()) >= width);
    if (full) {
      Beep();
      continue;
    }
    if (Gets().Insert || pos >= static_cast<int>(text.size()))
      text.insert(static_cast<size_t>(pos), 1, static_cast<char>(ch));
    else
      text[static_cast<size_t>(pos)] = static_cast<char>(ch);
    ++pos;
    if (pos >= width && !Gets().Confirm) {
      DrawText(f, text);
      if (leave(cur < count - 1 ? cur + 1 : -1)) return finish(kGetEnter, ch);
    }
  }
}

/*
 * Implements the kit's input fields. SayGet records each field in the current machine's GetState,
 * charges kFieldBytes against the kit heap, and draws the prompt and the field's starting value.
 * PICTURE, SetRange, MustFill and ClearOnKey change only the field defined last. ReadGets loops:
 * it reads a key, decodes it with GetInputOf, advances the editing state with StepGets (which has
 * no side effects), then carries out the returned GetThen: staying, beeping, finishing, or
 * checking the field with Acceptable before moving on through EnterField. When the input ends, the
 * values are stored back (not after Esc) and every definition and its heap charge is released.
 */
#include "toolkit/fields.h"

#include <algorithm>

#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

using namespace render;

namespace toolkit {

namespace {

// What one field definition costs on the kit's heap.
constexpr uint32_t kFieldBytes = 64;

// The largest value a byte field holds.
constexpr int kByteMax = 255;

void Beep() {
  pc::BiosBeep();
}

// The heap is charged before anything is drawn; if that fails, FatalError is called. The field
// starts right after its prompt, so the prompt "Name: " at column 5 puts the field at column 11. A
// width of 0 becomes 1, which keeps the cursor offset width-1 in ReadGets at 0 or more.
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

// Pads the field with spaces up to its width, so deleted characters disappear from the screen, and
// never draws past the width. It adds the window origin in the same way as the toolkit's ScreenX.
void DrawText(const GetField& f, std::string_view text) {
  for (int i = 0; i < f.width; ++i) {
    uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
    WriteCell(Con().WindMinX + f.col + i, Con().WindMinY + f.row, MakeCell(ch, Kit().colors.get));
  }
}

// A byte field shows its value in decimal, so 42 becomes "42". SayGet sets exactly one of byte_var
// and str_var.
std::string InitialText(const GetField& f) {
  std::string t = f.byte_var ? std::to_string(*f.byte_var) : *f.str_var;
  return Cut(t, f.width);
}

// An empty text also counts as blank, so a MustFill field that was left empty is refused.
bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// A byte field's value; an empty field counts as 0.
int ByteValue(std::string_view text) {
  // Non-digits are skipped. The running value is capped at 1000, so a long run of digits cannot
  // overflow and still fails the 255 check: "99999" gives 1000.
  int v = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') v = std::min(v * 10 + (c - '0'), 1000);
  return v;
}

// Shows the message on row 1 of the current window. PushWindow and PopWindow save and restore that
// row, and the cursor is put back afterwards. If the first WaitKey returns 0, the key was an
// extended one, and the second call takes its scan code so it does not reach the field loop.
void RangeMessage(std::string_view lo, std::string_view hi) {
  int cols = Con().WindMaxX - Con().WindMinX + 1;
  const int saved_x = CursorX(), saved_y = CursorY();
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
  // The blank check comes first, so an empty MustFill field only beeps and never shows a range
  // message.
  if (f.must_fill && IsBlank(text)) {
    Beep();
    return false;
  }
  // lo and hi are only used for the message. A byte field without a range reports 0 to 255; a
  // string field without a range is never out of range.
  bool out;
  std::string lo = f.lo, hi = f.hi;
  if (f.type == kGetByte) {
    int v = ByteValue(text);
    if (!f.has_range) {
      lo = "0";
      hi = std::to_string(kByteMax);
    }
    // For example, with range "1" to "12", the text "13" is out; "300" is out even without a range
    // because it is above kByteMax.
    out = v > kByteMax || (f.has_range && (v < StrToInt(f.lo) || v > StrToInt(f.hi)));
  } else {
    // Strings are compared byte by byte. With range "A" to "M", "Zed" is out, and so is "Mac",
    // because "M" is a prefix of it and therefore sorts lower.
    out = f.has_range && (text < std::string_view(f.lo) || text > std::string_view(f.hi));
  }
  if (!out) return true;
  Beep();
  if (Gets().RangeMessages) RangeMessage(lo, hi);
  return false;
}

// Byte values are clamped to 255, because a field that was never left has not been checked by
// Acceptable.
void Store(const GetField& f, const std::string& text) {
  if (f.byte_var)
    *f.byte_var = static_cast<uint8_t>(std::min(ByteValue(text), kByteMax));
  else
    *f.str_var = text;
}

// Gives back kFieldBytes per field, the same amount DefineField charged for each.
void FreeFields() {
  for (size_t i = 0; i < Gets().fields.size(); ++i) KitFree(kFieldBytes);
  Gets().fields.clear();
}

// Returns null when no field is defined yet, so a qualifier called before any SayGet does nothing.
GetField* Last() {
  return Gets().fields.empty() ? nullptr : &Gets().fields.back();
}

}  // namespace

// A byte variable is only accepted with type kGetByte; any other type calls FatalError. decimals
// is ignored.
void SayGet(int col, int row, std::string_view prompt, uint8_t& var, uint8_t type, uint8_t width,
            uint8_t /*decimals*/) {
  if (type != kGetByte) FatalError(kErrBadPointer, "Field type does not fit its variable [SayGet]");
  DefineField(col, row, prompt, type, width);
  // fields.back() is the entry DefineField has just added.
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

// Only pictures that start with '@' are read, and only up to the first space; unknown letters are
// ignored. "@!K" sets both upper and clear_on_key, while "!K" sets nothing.
void PICTURE(std::string_view picture) {
  GetField* f = Last();
  if (!f || picture.empty() || picture[0] != '@') return;
  for (size_t i = 1; i < picture.size() && picture[i] != ' '; ++i) {
    char c = picture[i];
    if (c == 'K' || c == 'k') f->clear_on_key = true;
    if (c == '!') f->upper = true;
  }
}

// The bounds are kept as text; a byte field converts them with StrToInt each time it is checked.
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

// These switches stay in GetState across calls to ReadGets.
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

namespace {

using GI = GetIntent;

// Shift-Tab arrives as character 0 with the Tab scan code, and plain Tab as character 9, so each
// is bound on its own line.
constexpr KeyBinding<GI> kGetKeys[] = {
    {0, pc::scan::kLeft, GI::kLeft},
    {0, pc::scan::kRight, GI::kRight},
    {0, pc::scan::kHome, GI::kHome},
    {0, pc::scan::kEnd, GI::kEnd},
    {0, pc::scan::kDel, GI::kDel},
    {0, pc::scan::kIns, GI::kIns},
    {0, pc::scan::kUp, GI::kPrev},
    {0, pc::scan::kTab, GI::kPrev},  // Shift-Tab
    {0, pc::scan::kDown, GI::kNext},
    {13, 0, GI::kEnter},
    {27, 0, GI::kEsc},
    {9, 0, GI::kNext},
    {8, 0, GI::kBackspace},
};

}  // namespace

// GetExitKeys is tested before the table, so an extended key listed there ends the input even if
// it is also bound, as Up is. Any other extended key not in the table becomes kBadKey; any other
// character becomes kChar.
GetInput GetInputOf(uint8_t ch, uint8_t scan, const std::bitset<256>& exit_keys) {
  if (ch == 0 && exit_keys.test(scan)) return {GI::kExitKey, ch, scan};
  return {KeyIntent(ch, scan, kGetKeys, ch == 0 ? GI::kBadKey : GI::kChar), ch, scan};
}

// The cursor goes back to the start of the new field, and the field is armed if it clears on a
// key. texts and insert carry over unchanged.
GetEdit EnterField(GetEdit edit, int to, const std::vector<GetField>& fields) {
  edit.cur = to;
  edit.pos = 0;
  edit.armed = fields[static_cast<size_t>(to)].clear_on_key;
  return edit;
}

// Works on a copy of the editing state and returns it together with what the caller must do next.
// It neither checks nor stores values.
GetStep StepGets(const GetEdit& edit, const GetInput& in, const std::vector<GetField>& fields,
                 bool escape, bool confirm) {
  GetStep r{edit};
  GetEdit& e = r.edit;
  const GetField& f = fields[static_cast<size_t>(e.cur)];
  std::string& text = e.texts[static_cast<size_t>(e.cur)];
  const int size = static_cast<int>(text.size());
  const int last = static_cast<int>(fields.size()) - 1;
  // armed is cleared on every key, so only the first key after entering a field can empty it; a
  // cursor movement disarms it as well.
  const bool was_armed = e.armed;
  e.armed = false;
  auto leave = [&r](int to, uint8_t key) {
    r.then = GetThen::kLeave;
    r.to = to;
    r.key = key;
  };
  switch (in.intent) {
    // Ends the input with the key's scan code, but through kLeave, so the current field is still
    // checked first.
    case GI::kExitKey:
      leave(-1, in.scan);
      r.code = kGetByKey;
      break;
    case GI::kLeft:
      if (e.pos > 0) --e.pos;
      break;
    case GI::kRight:
      if (e.pos < size) ++e.pos;
      break;
    case GI::kHome:
      e.pos = 0;
      break;
    case GI::kEnd:
      e.pos = size;
      break;
    case GI::kDel:
      if (e.pos < size) text.erase(static_cast<size_t>(e.pos), 1);
      e.overflowed = false;
      break;
    case GI::kIns:
      e.insert = !e.insert;
      break;
    case GI::kPrev:
      // Prev on the first field and Next on the last field do nothing.
      if (e.cur > 0) leave(e.cur - 1, 0);
      break;
    case GI::kNext:
      if (e.cur < last) leave(e.cur + 1, 0);
      break;
    case GI::kBadKey:
      r.then = GetThen::kBeep;
      break;
    case GI::kEnter:
      // Enter on the last field ends the input with code kGetEnter (the GetStep default) and key
      // 13.
      leave(e.cur < last ? e.cur + 1 : -1, 13);
      break;
    // Esc finishes at once, without checking the field, and only when the Escape switch is on.
    case GI::kEsc:
      if (escape) {
        r.then = GetThen::kFinish;
        r.code = kGetEscape;
        r.key = 27;
      } else {
        r.then = GetThen::kBeep;
      }
      break;
    case GI::kBackspace:
      if (e.pos > 0) text.erase(static_cast<size_t>(--e.pos), 1);
      e.overflowed = false;
      break;
    case GI::kChar: {
      uint8_t ch = in.ch;
      // Characters below space are refused, and a byte field accepts only digits.
      if (ch < ' ' || (f.type == kGetByte && (ch < '0' || ch > '9'))) {
        r.then = GetThen::kBeep;
        break;
      }
      if (was_armed) {
        text.clear();
        e.pos = 0;
      }
      if (f.upper) ch = UpCaseChar(ch);
      const int width = f.width;
      // A character is refused when the cursor is past a full field, or when inserting into a text
      // that already fills the width. For example, with width 3, text "abc", cursor 1 and insert
      // on, the key beeps and sets overflowed; with insert off, it replaces the 'b'.
      if (e.pos >= width || (e.insert && static_cast<int>(text.size()) >= width)) {
        r.then = GetThen::kBeep;
        e.overflowed = true;
        break;
      }
      e.overflowed = false;
      // At the end of the text the character is appended even in overwrite mode.
      if (e.insert || e.pos >= static_cast<int>(text.size()))
        text.insert(static_cast<size_t>(e.pos), 1, static_cast<char>(ch));
      else
        text[static_cast<size_t>(e.pos)] = static_cast<char>(ch);
      ++e.pos;
      // A full field moves on by itself unless Confirm asks for Enter.
      if (e.pos >= width && !confirm) leave(e.cur < last ? e.cur + 1 : -1, ch);
      break;
    }
  }
  return r;
}

void ReadGets() {
  // Results are reset first, so a call with no fields reports kGetEnter and key 0.
  Gets().GetExitCode = kGetEnter;
  Gets().GetExitKey = 0;
  Gets().Overflowed = false;
  if (Gets().fields.empty()) return;

  // The cursor shows while the fields are edited, and is as before afterwards.
  const bool cursor_was_on = CursorIsOn();
  CursorOn();
  GetEdit edit;
  // Texts start from the variables' current values. insert comes from the kit's Insert switch and
  // is written back after each key, so the mode carries over to the next ReadGets.
  for (const GetField& f : Gets().fields) edit.texts.push_back(InitialText(f));
  edit.insert = Gets().Insert;
  edit = EnterField(std::move(edit), 0, Gets().fields);

  auto finish = [&](uint8_t code, uint8_t key) {
    Gets().GetExitCode = code;
    Gets().GetExitKey = key;
    if (code != kGetEscape)
      for (size_t i = 0; i < Gets().fields.size(); ++i) Store(Gets().fields[i], edit.texts[i]);
    FreeFields();
    if (!cursor_was_on) CursorOff();
  };

  for (;;) {
    const GetField& f = Gets().fields[static_cast<size_t>(edit.cur)];
    DrawText(f, edit.texts[static_cast<size_t>(edit.cur)]);
    // pos can equal the width after a full field; clamping it to width-1 keeps the cursor on the
    // field's last cell.
    MoveCursor(f.col + std::min(edit.pos, f.width - 1), f.row);

    uint8_t ch = WaitKey();
    // An extended key comes in as 0 followed by its scan code.
    uint8_t scan = ch == 0 ? WaitKey() : 0;
    GetStep step = StepGets(edit, GetInputOf(ch, scan, Gets().GetExitKeys), Gets().fields,
                            Gets().Escape, Gets().Confirm);
    edit = std::move(step.edit);
    Gets().Insert = edit.insert;
    Gets().Overflowed = edit.overflowed;
    switch (step.then) {
      case GetThen::kStay:
        break;
      case GetThen::kBeep:
        Beep();
        break;
      case GetThen::kFinish:
        return finish(step.code, step.key);
      case GetThen::kLeave: {
        const std::string& text = edit.texts[static_cast<size_t>(edit.cur)];
        // The field is redrawn before it is checked, so the beep and any range message show the
        // text that was refused. A refused field keeps its editing state and remains current.
        DrawText(f, text);
        if (!Acceptable(f, text)) break;
        // step.to being -1 ends the input with the step's code and key: kGetEnter and 13 for
        // Enter, or kGetByKey and the scan code for an exit key.
        if (step.to < 0) return finish(step.code, step.key);
        edit = EnterField(std::move(edit), step.to, Gets().fields);
        break;
      }
    }
  }
}

}  // namespace toolkit

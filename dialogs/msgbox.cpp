/*
 * Shows a framed message box on the text screen and returns the key or button that ends it. MsgBox
 * parses the text and options into a Call, lays the box out in screen positions, draws the frame,
 * lines and buttons, then hands control to KeyLoop (no buttons) or ButtonLoop (a "buttons=" list).
 * Both loops read events until a key, a click or a timeout ends them, and MsgBox then restores the
 * caller's window, colours, cursor and mouse regions. A box in a stay mode is left on screen and
 * counted in Msg().KeptBoxes so that MsgClose, or the next MsgBox, pops it. MsgTitle and MsgColors
 * set the shared settings that the next box uses, and InitMsgBox records the starting cursor and
 * whether the colour layout applies.
 */
#include "dialogs/msgbox.h"

#include <algorithm>
#include <vector>

#include "pc/host.h"
#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

using namespace render;
using namespace toolkit;

namespace dialogs {

namespace {

// The text and the options are each cut to this many bytes before anything else is read from them.
constexpr size_t kMaxText = 255;
constexpr size_t kMaxLine = 76;        // the widest line: frame columns 1 to 80
// The text after "buttons=" gets a leading space and is then cut to this length.
constexpr size_t kMaxButtonList = 80;  // the button list as taken from Options
constexpr size_t kMaxButtonRow = 76;   // whole labels beyond this are dropped
constexpr size_t kMaxButtons = 16;
constexpr int kMinWaitWidth = 18;  // wide enough for the prompt
constexpr std::string_view kPrompt = " Press any key... ";

// Any button released anywhere on a box without buttons ends a KeyLoop, as a space would.
constexpr uint16_t kBoxEvents =
    pc::mouseev::kLeftUp | pc::mouseev::kRightUp | pc::mouseev::kMiddleUp;         // 54h
constexpr uint16_t kButtonEvents = pc::mouseev::kLeftDown | pc::mouseev::kLeftUp;  // 6

// Deadlines wrap at one less than the 1,573,040 ticks of a day.
constexpr uint32_t kDeadlineModulus = 1573039;
// A tick count this far past the deadline means the deadline lies after
// midnight and the clock has not wrapped yet (80000h + 176).
constexpr uint32_t kMidnightSlack = 524464;

// The shape set while the box is drawn and waits; the caller's shape is saved first and put back
// afterwards.
constexpr uint16_t kHiddenCursor = 0x2020;
// In mode 7 a shape of 0607h is the colour default left in the BIOS data area;
// the monochrome cursor sits on scan lines 12-13 of the 14-line cell.
constexpr uint16_t kColourCursor = 0x0607;
constexpr uint16_t kMonoCursor = 0x0C0D;

// Start and width index into Call::button_row. Hot is the uppercased first letter of the label and
// is what a chosen button returns.
struct Button {
  int start = 1;  // offset within the button row, from 1
  int width = 0;  // label width
  uint8_t hot = 0;
};

// What one MsgBox call works with.
struct Call {
  std::string options;
  bool centre = false;
  bool timeout = false;
  int seconds = 0;
  uint32_t deadline = 0;
  std::vector<std::string> lines;
  int n = 0;  // lines shown
  // Measured in screen positions: w is the text width, L the first text column, and T and B the
  // frame's top and bottom rows.
  int w = 0, L = 0, T = 0, B = 0;
  bool has_buttons = false;
  std::string button_row;
  std::vector<Button> buttons;
  std::string hot_keys;
  // Column of the button row's first byte, and the row the faces are drawn on.
  int c0 = 0, button_y = 0;
  int prompt_x = 0;
};

bool IsWaitMode(std::string_view o) {
  return o == MsgWait || o == MsgWaitScroll || o == MsgWaitHilite;
}
bool IsStayMode(std::string_view o) {
  return o == MsgStay || o == MsgStayNoCursor;
}

// Bytes 0 to 5 are colour codes in WriteLine and take no column, so only bytes above 5 count
// toward a line's width.
int VisibleLength(std::string_view line) {
  return static_cast<int>(
      std::count_if(line.begin(), line.end(), [](char c) { return static_cast<uint8_t>(c) > 5; }));
}

// Only the first colour pair changes; the second pair from GetColors is written back as it was.
void SetSayColors(uint8_t fg, uint8_t bg) {
  uint8_t sf, sb, gf, gb;
  GetColors(sf, sb, gf, gb);
  SetColors(fg, bg, gf, gb);
}

// --- Keywords

void TakeKeywords(std::string& text, Call& c) {
  // Only the first occurrence of each keyword is taken, in any case, and removed from the text. A
  // "timeout=" with no digit after it stays in the text.
  size_t p = LowerStr(text).find("centertext");
  if (p != std::string::npos) {
    c.centre = true;
    text.erase(p, 10);
  }
  p = LowerStr(text).find("timeout=");
  if (p == std::string::npos) return;
  size_t digits = 0;
  while (p + 8 + digits < text.size() && text[p + 8 + digits] >= '0' && text[p + 8 + digits] <= '9')
    ++digits;
  if (digits == 0) return;
  digits = std::min<size_t>(digits, 6);
  c.seconds = StrToInt(std::string_view(text).substr(p + 8, digits));
  c.timeout = true;
  text.erase(p, 8 + digits);
}

// --- Buttons

void BuildButtons(std::string list, Call& c) {
  // Runs of spaces collapse to one, so each word becomes one button. For example, "Yes No" on a
  // colour display gives " Yes   " (start 1, width 7) and " No   " (start 8, width 6), a 13-byte
  // row with hot keys "YN".
  list = TrimRight(TrimLeft(list));
  std::string words;
  for (char ch : list)
    if (ch != ' ' || words.empty() || words.back() != ' ') words += ch;
  std::string_view rest = words;
  const char* pad = Msg().ColorDisplay ? "   " : "  ";
  while (!rest.empty()) {
    size_t sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
    std::string label = " " + std::string(word) + pad;
    // Stops at 16 buttons, or at the first label that would push the row past 76; no later word is
    // tried.
    if (c.buttons.size() == kMaxButtons || c.button_row.size() + label.size() > kMaxButtonRow)
      break;
    Button b;
    b.start = static_cast<int>(c.button_row.size()) + 1;
    b.width = static_cast<int>(label.size());
    b.hot = UpCaseChar(static_cast<uint8_t>(word[0]));
    c.buttons.push_back(b);
    c.button_row += label;
    c.hot_keys += static_cast<char>(b.hot);
  }
}

// The face is the label without its shadow columns.
int FaceWidth(const Button& b) {
  // A colour label ends in two padding columns that hold the shadow, and a monochrome label ends
  // in one. " Yes   " therefore has a 5-column face, " Yes ".
  return b.width - (Msg().ColorDisplay ? 2 : 1);
}
int FaceX(const Call& c, const Button& b) {
  return c.c0 + b.start - 1;
}
std::string Face(const Call& c, const Button& b) {
  return c.button_row.substr(static_cast<size_t>(b.start - 1), static_cast<size_t>(FaceWidth(b)));
}

void DrawButton(const Call& c, int i, bool lit) {
  const MsgSettingsRec& s = Msg().Settings;
  const Button& b = c.buttons[static_cast<size_t>(i - 1)];
  int x = FaceX(c, b);
  int face = FaceWidth(b);
  PushColors();
  // A lit button also gets a shadow on a colour display: a character right of the face and a row
  // of characters under it, shifted one column right. An unlit button has spaces there, which
  // erase that shadow.
  SetSayColors(lit ? s.SelectedFg : s.ButtonFg, lit ? s.SelectedBg : s.ButtonBg);
  Say(x, c.button_y, Face(c, b));
  if (Msg().ColorDisplay) {
    SetSayColors(0, s.TextBg);
    Say(x + face, c.button_y, lit ? "\xDC" : " ");
    Say(x + 1, c.button_y + 1, std::string(static_cast<size_t>(face), lit ? '\xDF' : ' '));
  }
  PopColors();
}

// --- Time

uint32_t Deadline(int seconds) {
  // One second is 18.2 ticks, so 10 seconds adds 182 ticks. The sum wraps at the modulus, so a
  // deadline can lie past midnight.
  return static_cast<uint32_t>((pc::BiosTicks() + static_cast<uint32_t>(seconds) * 182u / 10u) %
                               kDeadlineModulus);
}
bool Expired(uint32_t deadline) {
  uint32_t t = pc::BiosTicks();
  // When the deadline has wrapped to a small value while the clock is still before midnight, t -
  // deadline is huge. That is not taken as expired until the clock wraps too.
  return t > deadline && t - deadline < kMidnightSlack;
}
bool AtOrPast(uint32_t deadline) {
  uint32_t t = pc::BiosTicks();
  return t >= deadline && t - deadline < kMidnightSlack;
}

void Sleep(const Call& c, bool ticking) {
  // A ticking prompt or a timeout needs to wake on each tick; otherwise only an event can end the
  // wait.
  if (ticking || c.timeout)
    WaitTickOrEvent();
  else
    pc::PcWaitUntil(pc::kForever, true);
}

// --- Waiting

uint8_t KeyLoop(const Call& c) {
  bool scroll = c.options == MsgWaitScroll;
  // With no options, or in a wait mode, any key ends the box. Otherwise only a key whose uppercase
  // form occurs in the options does.
  bool any_key = c.options.empty() || IsWaitMode(c.options);
  std::string accepted = UpperStr(c.options);
  std::string prompt(kPrompt);
  MouseRegionsOn();
  uint32_t last_scroll = pc::BiosTicks();
  uint8_t key = 0;
  for (;;) {
    if (scroll) {
      uint32_t now = pc::BiosTicks();
      // The prompt moves one step every three ticks. now < last_scroll catches the clock's wrap at
      // midnight.
      if (now - last_scroll > 2 || now < last_scroll) {
        Say(c.prompt_x, c.B, prompt);
        std::rotate(prompt.begin(), prompt.begin() + 1, prompt.end());
        last_scroll = now;
      }
    }
    if (!EventReady()) {
      if (c.timeout && Expired(c.deadline)) {
        key = 0;
        break;
      }
      Sleep(c, scroll);
      continue;
    }
    EventRec rec;
    WaitEvent(rec);
    if (rec.Kind == kMouseEvent) {
      if (rec.Code() != kBoxRegionCode) continue;
      key = ' ';
    } else {
      // A key with no character is coded as 128 plus its scan code, so it never equals a plain
      // character.
      key = rec.Char() != 0 ? rec.Char() : static_cast<uint8_t>(128 + rec.ScanCode());
    }
    key = UpCaseChar(key);
    if (any_key || accepted.find(static_cast<char>(key)) != std::string::npos) break;
    // An ignored key after the time has run out ends the box as the timeout would.
    if (c.timeout && AtOrPast(c.deadline)) {
      key = 0;
      break;
    }
  }
  MouseRegionsOff();
  return key;
}

enum class Action { Nothing, Next, Previous, Enter, HotKey, Cancel };

Action GetAction(Call& c, int& current, int& previous, uint8_t& hot) {
  while (!EventReady()) {
    if (c.timeout && Expired(c.deadline)) return Action::Cancel;
    Sleep(c, false);
  }
  EventRec rec;
  WaitEvent(rec);
  int count = static_cast<int>(c.buttons.size());
  if (rec.Kind == kMouseEvent) {
    if (rec.Code() == kBoxRegionCode) return Action::Cancel;
    // Button regions carry the code -(i+1) as an unsigned value. Reading it back as signed and
    // negating gives the button's number from 1.
    int j = -static_cast<int16_t>(rec.Code());
    if (j < 1 || j > count) return Action::Nothing;
    // A release selects the button at once; a press only moves the highlight to it.
    if (rec.Bits == pc::mouseev::kLeftUp) {
      hot = c.buttons[static_cast<size_t>(j - 1)].hot;
      return Action::HotKey;
    }
    if (j != current) {
      DrawButton(c, current, false);
      // Previous follows the mouse too, so a later Next or Previous unlights the button that is
      // lit on screen.
      current = previous = j;
      DrawButton(c, current, true);
    }
    return Action::Nothing;
  }
  uint8_t ch = rec.Char();
  if (ch == 0) {
    switch (rec.ScanCode()) {
      case pc::scan::kRight:
        return Action::Next;
      case pc::scan::kLeft:
      case pc::scan::kTab:  // Shift-Tab
        return Action::Previous;
      default:
        return Action::Nothing;
    }
  }
  switch (ch) {
    case ' ':
    case 9:
      return Action::Next;
    case 13:
      return Action::Enter;
    case 27:
      return Action::Cancel;
    default:
      break;
  }
  uint8_t up = UpCaseChar(ch);
  if (c.hot_keys.find(static_cast<char>(up)) == std::string::npos) return Action::Nothing;
  hot = up;
  return Action::HotKey;
}

uint8_t ButtonLoop(Call& c) {
  bool was_on = CursorIsOn();
  CursorOff();
  MouseRegionsOn();
  int count = static_cast<int>(c.buttons.size());
  int current = 1;
  uint8_t result = 0;
  for (bool done = false; !done;) {
    if (count > 0) DrawButton(c, current, true);
    int previous = current;
    uint8_t hot = 0;
    Action a;
    // Events that change nothing, a highlight move by the mouse among them, are read within this
    // loop.
    while ((a = GetAction(c, current, previous, hot)) == Action::Nothing) {
    }
    switch (a) {
      case Action::Next:
      case Action::Previous:
        if (count == 0) break;
        // Moving wraps at both ends: Next on the last of 3 buttons goes to 1, and Previous on 1
        // goes to 3.
        current += a == Action::Next ? 1 : -1;
        if (current < 1) current = count;
        if (current > count) current = 1;
        DrawButton(c, previous, false);
        break;
      case Action::Enter:
        if (count == 0) break;
        result = c.buttons[static_cast<size_t>(current - 1)].hot;
        done = true;
        break;
      case Action::HotKey:
        result = hot;
        done = true;
        break;
      // Escape, a right click on the box and a timeout all return 27.
      case Action::Cancel:
      case Action::Nothing:
        result = 27;
        done = true;
        break;
    }
  }
  MouseRegionsOff();
  if (was_on) CursorOn();
  return result;
}

// --- Drawing

void WriteLine(const Call& c, int i) {
  const std::string& line = c.lines[static_cast<size_t>(i - 1)];
  int vis = VisibleLength(line);
  // One line, or "centertext", centres each line. For w = 20 and 10 visible characters the offset
  // is 5.
  int offset = (c.centre || c.lines.size() == 1) ? (c.w - vis) / 2 : 0;
  int x = c.L + offset, y = c.T + i;
  int last = c.L + c.w;  // the right margin: nothing is written beyond it
  if (line.find('\0') == std::string::npos) {
    // Bytes 1-5 show here but take no width, so such a line may be too long.
    Say(x, y, std::string_view(line).substr(0, static_cast<size_t>(std::max(0, last - x + 1))));
    return;
  }
  for (char ch : line) {
    auto b = static_cast<uint8_t>(ch);
    if (b == 0) {
      // Byte 0 undoes every colour change pushed so far on this line.
      for (; Msg().ColorPushes > 0; --Msg().ColorPushes) PopColors();
      continue;
    }
    if (b > 5) {
      if (x <= last) Say(x, y, std::string_view(&ch, 1));
      ++x;
      continue;
    }
    uint8_t sf, sb, gf, gb;
    GetColors(sf, sb, gf, gb);
    // Each code 1 to 5 pushes the current colours before changing them, and counts the push so
    // that a 0 or MsgBox can pop it.
    ++Msg().ColorPushes;
    PushColors();
    switch (b) {
      case 1:
        sf = static_cast<uint8_t>(sf | 8);
        break;
      case 2:
        sf = static_cast<uint8_t>(sf & 7);
        break;
      case 3:
        GetHiColors(sf, sb);
        break;
      case 4:
        sf = static_cast<uint8_t>(sf | 0x80);
        break;
      default:
        // Code 5 swaps foreground and background.
        std::swap(sf, sb);
        break;
    }
    SetColors(sf, sb, gf, gb);
  }
}

}  // namespace

void MsgTitle(uint8_t row, uint8_t style, std::string_view title) {
  Msg().Settings.TopRow = row;
  Msg().Settings.Style = style;
  // A row of 255 makes MsgBox centre the box vertically.
  Msg().Settings.Title = Cut(title, 80);
}

void MsgColors(uint8_t frame_fg, uint8_t frame_bg, uint8_t text_fg, uint8_t text_bg) {
  Msg().Settings.FrameFg = frame_fg;
  Msg().Settings.FrameBg = frame_bg;
  Msg().Settings.TextFg = text_fg;
  Msg().Settings.TextBg = text_bg;
}

void MsgClose() {
  if (Msg().KeptBoxes > 0) {
    PopWindow();
    --Msg().KeptBoxes;
  }
  // MsgBox suppresses this because it saves its own cursor shape right after.
  if (!Msg().SuppressRestore) pc::BiosSetCursorShape(Msg().SavedCursor);
}

void InitMsgBox() {
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  Msg().SavedCursor = shape;
  // The colour button layout with shadows is used only off mode 7.
  Msg().ColorDisplay = ColorDisplay() && VideoMode() != 7;
}

uint8_t MsgBox(std::string_view text_in, std::string_view options) {
  Msg().SuppressRestore = 1;
  MsgClose();
  Msg().SuppressRestore = 0;
  const MsgSettingsRec& s = Msg().Settings;
  Msg().BoxLeft = 40;
  Msg().BoxTop = s.TopRow;

  Call c;
  c.options = Cut(options, kMaxText);
  std::string text = Cut(text_in, kMaxText);
  TakeKeywords(text, c);
  // Text that is empty, or that held only keywords, shows no box and returns 0.
  if (text.empty()) return 0;

  size_t bp = LowerStr(c.options).find("buttons=");
  if (bp != std::string::npos) {
    c.has_buttons = true;
    BuildButtons(Cut(" " + c.options.substr(bp + 8), kMaxButtonList), c);
  }

  // Lines: the text between semicolons, each cut to 76 characters.
  for (size_t start = 0;;) {
    size_t end = text.find(';', start);
    c.lines.push_back(Cut(std::string_view(text).substr(start, end - start), kMaxLine));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  c.w = static_cast<int>(c.button_row.size());
  for (const std::string& line : c.lines) c.w = std::max(c.w, VisibleLength(line));
  if (IsWaitMode(c.options)) c.w = std::max(c.w, kMinWaitWidth);
  // Centres the text in columns 3 to 78. For w = 20, L = 31, and the frame spans columns 29 to 52.
  c.L = (76 - c.w) / 2 + 3;

  // A box taller than the screen shows the lines that fit.
  int rows = ScreenRows();
  int extra = c.has_buttons ? 3 : 0;
  // Two rows go to the frame, and buttons take three more: a blank row, the faces and their
  // shadow.
  c.n = std::min(static_cast<int>(c.lines.size()), rows - 2 - extra);
  int h = c.n + extra;
  // Rows = 25 and three lines without buttons give h = 3, T = 10 and B = 14. A bottom past the
  // screen moves the box up.
  c.T = s.TopRow == 255 ? (rows - (h + 2)) / 2 : s.TopRow;
  c.T = std::max(c.T, 1);
  c.B = c.T + h + 1;
  if (c.B > rows) {
    c.T -= c.B - rows;
    c.B = rows;
  }

  // The caller's window and cursor; everything below counts in screen positions.
  int cur_x = CursorX(), cur_y = CursorY();
  // The console's window is counted from 0, and screen positions from 1.
  int wx1 = Con().WindMinX + 1, wy1 = Con().WindMinY + 1, wx2 = Con().WindMaxX + 1,
      wy2 = Con().WindMaxY + 1;
  SetWindow(1, 1, 80, rows);

  PushColors();
  SetSayColors(s.FrameFg, s.FrameBg);
  // The saved area reaches two columns to the right of the frame and one row below it.
  PushWindow(c.L - 2, c.T, c.L + c.w + 3, c.B + 1);
  Box(c.L - 2, c.T, c.L + c.w + 1, c.B, s.Style, s.Title);
  PushMouse();
  if (pc::MousePresent() && !c.has_buttons && !IsStayMode(c.options))
    AddMouseRegion(c.L - 2, c.T, c.L + c.w + 1, c.B, kBoxRegionCode, kBoxEvents);

  Msg().BoxLeft = static_cast<uint8_t>(c.L - 2);
  Msg().BoxTop = static_cast<uint8_t>(c.T);
  uint16_t shape = 0;
  pc::BiosGetCursor(nullptr, nullptr, &shape);
  // In mode 7 the colour default shape is replaced by the monochrome one, so closing puts back a
  // visible cursor.
  if (VideoMode() == 7 && shape == kColourCursor) shape = kMonoCursor;
  Msg().SavedCursor = shape;
  pc::BiosSetCursorShape(kHiddenCursor);

  for (int y = c.T + 1; y <= c.B - 1; ++y) PaintCells(c.L - 1, y, c.w + 2, s.TextFg, s.TextBg);
  SetSayColors(s.TextFg, s.TextBg);
  for (int i = 1; i <= c.n; ++i) WriteLine(c, i);
  // Codes 1-5 left without a closing 0 would unbalance the colour stack.
  for (; Msg().ColorPushes > 0; --Msg().ColorPushes) PopColors();

  if (c.has_buttons) {
    bool centred = c.centre || c.lines.size() == 1;
    c.c0 = centred ? c.L + (c.w - static_cast<int>(c.button_row.size())) / 2 : c.L;
    c.button_y = c.T + c.n + 2;
    PushColors();
    SetSayColors(s.ButtonFg, s.ButtonBg);
    for (size_t i = 0; i < c.buttons.size(); ++i) {
      const Button& b = c.buttons[i];
      Say(FaceX(c, b), c.button_y, Face(c, b));
      // Only a button release on the box, and no other event, reaches GetAction as the box code
      // and cancels.
      AddMouseRegion(FaceX(c, b), c.button_y, FaceX(c, b) + b.width - 3, c.button_y,
                     static_cast<uint16_t>(-static_cast<int>(i + 1)), kButtonEvents);
    }
    PopColors();
    AddMouseRegion(c.L - 2, c.T, c.L + c.w + 1, c.B, kBoxRegionCode, pc::mouseev::kRightUp);
  }

  auto restore_window = [&] { SetWindow(wx1, wy1, wx2, wy2); };

  // The box stays pushed and drawn; only the caller's window, cursor and colours are put back.
  // MsgStayNoCursor leaves the hidden shape.
  if (IsStayMode(c.options)) {
    restore_window();
    if (c.options == MsgStay) pc::BiosSetCursorShape(Msg().SavedCursor);
    MoveCursor(cur_x, cur_y);
    PopColors();
    ++Msg().KeptBoxes;
    PopMouse();
    return 0;
  }

  if (c.timeout) c.deadline = Deadline(c.seconds);
  if (IsWaitMode(c.options)) {
    c.prompt_x = c.L + (c.w - kMinWaitWidth) / 2;
    Say(c.prompt_x, c.B, kPrompt);
    if (c.options == MsgWaitHilite)
      PaintCells(c.prompt_x, c.B, kMinWaitWidth, s.FrameFg, s.FrameBg);
  }

  uint8_t key = c.has_buttons ? ButtonLoop(c) : KeyLoop(c);

  restore_window();
  // A timeout returns 0, Escape 27, and otherwise the uppercased key or the chosen button's hot
  // key.
  uint8_t result = UpCaseChar(key);
  pc::BiosSetCursorShape(Msg().SavedCursor);
  MoveCursor(cur_x, cur_y);
  PopColors();
  PopWindow();
  PopMouse();
  return result;
}

}  // namespace dialogs

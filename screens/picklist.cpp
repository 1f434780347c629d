#include "screens/picklist.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "pc/cp437.h"
#include "pc/pc.h"
#include "render/console.h"
#include "toolkit/toolkit.h"

namespace {

namespace mev = pc::mouseev;

constexpr uint8_t kDirSortChar = 0x01;
constexpr uint8_t kMarkChar = 0x10;
constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19;
constexpr int kNameWidth = 15;

constexpr uint32_t kDoubleClickTicks = 5;
// One BIOS timer tick: 65,536 PIT cycles at 1.193182 MHz, about 54.9 ms.
constexpr uint64_t kTickMs = 55;

// Region codes besides the rows (1..rows).
constexpr uint16_t kDragCode = 0x8002, kUpCode = 0x8003, kDownCode = 0x8004;

struct Options {
  std::string mask;
  uint8_t attr = 0;
  bool no_ext = false, normal = false, size_date = false, add_dirs = false;
  std::string seed;
};

Options ParseRequest(std::string_view request) {
  std::string s = UpperStr(TrimRight(TrimLeft(Cut(request, 79))));
  Options o;
  size_t blank = s.find(' ');
  o.mask = s.substr(0, blank);
  std::string rest = blank == std::string::npos ? "" : s.substr(blank);
  auto has = [&](const char* word) { return rest.find(word) != std::string::npos; };
  o.no_ext = has("NOEXTENSION");
  if (has("READONLY")) o.attr |= pc::faReadOnly;
  if (has("HIDDEN")) o.attr |= pc::faHidden;
  if (has("SYSTEM")) o.attr |= pc::faSysFile;
  if (has("DIRECTORY")) o.attr |= pc::faDirectory;
  if (has("ANYFILE")) o.attr |= pc::faAnyFile;
  o.normal = has("NORMAL");
  o.size_date = has("SIZE&DATE");
  o.add_dirs = has("ADDDIRECTORIES");
  if (size_t p = rest.find("SEED="); p != std::string::npos) {
    o.seed = rest.substr(p + 5);
    o.seed = o.seed.substr(0, o.seed.find(' '));
  }
  return o;
}

bool IsDirEntry(const ListEntry& e) {
  return !e.Name.empty() && static_cast<uint8_t>(e.Name[0]) == kDirSortChar;
}

// The name as the row shows it: without the sort character of a directory.
std::string_view Shown(const ListEntry& e) {
  std::string_view n = e.Name;
  return IsDirEntry(e) ? n.substr(1) : n;
}

void AddEntry(EntryList& list, ListEntry e, const char* who) {
  if (!list.push_back(std::move(e)))
    FatalError(kErrNoMemory, std::string("Insufficient Memory ") + who);
}

// The Linux name of the entry a search step has just put into r.
std::string_view FoundRealName(const pc::SearchRec& r) {
  return r.next > 0 && r.next <= r.found.size() ? std::string_view(r.found[r.next - 1].real)
                                                : std::string_view(r.Name);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpCaseChar(static_cast<uint8_t>(x)) == UpCaseChar(static_cast<uint8_t>(y));
         });
}

ListEntry MakeEntry(const pc::SearchRec& r, const Options& o) {
  ListEntry e;
  std::string_view real = FoundRealName(r);
  if (!SameIgnoringCase(real, r.Name)) e.Real = pc::Utf8ToCp437(real);
  if (r.Attr & pc::faDirectory) {
    e.Name = std::string(1, static_cast<char>(kDirSortChar)) + "[" + r.Name + "]";
    return e;
  }
  e.Name = o.no_ext ? r.Name.substr(0, r.Name.find('.')) : r.Name;
  if (o.size_date) e.Info = SizeDateText(r.Size, r.Time);
  return e;
}

// Reads, filters and sorts the entries of dir matching the mask's name part.
// An entry is plain when it has no attribute bit but the archive and the
// read-only bits.
EntryList ReadEntries(const Options& o, const std::string& dir, const std::string& pattern,
                      const char* who) {
  EntryList list;
  std::set<std::string> seen;
  pc::SearchRec r;
  for (int err = pc::DosFindFirst(dir + pattern, o.attr, &r); err == 0; err = pc::DosFindNext(&r)) {
    if (r.Name == ".") continue;
    uint8_t a = r.Attr & static_cast<uint8_t>(~pc::faArchive);
    bool plain = (a & ~pc::faReadOnly) == 0;
    bool keep = o.attr == 0 ? plain : ((a & o.attr) != 0 || (o.normal && plain));
    if (!keep) continue;
    if (o.add_dirs) seen.insert(r.Name);
    AddEntry(list, MakeEntry(r, o), who);
  }
  if (o.add_dirs) {
    for (int err = pc::DosFindFirst(dir + "*.*", pc::faDirectory, &r); err == 0;
         err = pc::DosFindNext(&r)) {
      if (!(r.Attr & pc::faDirectory) || r.Name == "." || seen.count(r.Name)) continue;
      AddEntry(list, MakeEntry(r, o), who);
    }
  }
  // std::string compares bytes as unsigned characters.
  list.stable_sort([](const ListEntry& a, const ListEntry& b) { return a.Name < b.Name; });
  return list;
}

struct ListRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Rows() const { return std::max(bottom - top - 1, 1); }
  int Inner() const { return right - left - 1; }
};

ListRect ListBox(const ListSettings& s, bool tag, const Options& o, int entries) {
  ListRect b;
  b.left = s.Left;
  b.top = s.Top;
  b.right = s.Left + (tag ? 18 : 17);
  if (o.no_ext && !o.add_dirs) b.right = s.Left + (tag ? 12 : 11);
  if (o.size_date) b.right += 26;
  if (static_cast<int>(s.Title.size()) > b.right - b.left - 1) b.right = s.Right;
  b.bottom = s.Bottom;
  if (entries < b.bottom - b.top - 1) b.bottom = b.top + entries + 1;
  return b;
}

// What a list changes around it and puts back when it closes.
struct Surroundings {
  uint8_t wmin_x = 0, wmin_y = 0, wmax_x = 0, wmax_y = 0;
  uint8_t cur_row = 0, cur_col = 0;
  uint16_t shape = 0;
};

Surroundings OpenBox(const ListRect& b, const ListSettings& s, std::string_view title) {
  Surroundings saved{Con().WindMinX, Con().WindMinY, Con().WindMaxX, Con().WindMaxY};
  pc::BiosGetCursor(&saved.cur_row, &saved.cur_col, &saved.shape);
  SetWindow(1, 1, Con().ScreenCols, Con().ScreenRows);
  PushWindow(b.left, b.top, b.right + 2, b.bottom + 1);
  PushColors();
  SetColors(s.NormalFg, s.NormalBg, s.NormalFg, s.NormalBg);
  CursorOff();
  Box(b.left, b.top, b.right, b.bottom, s.Style, title);
  PushMouse();
  return saved;
}

void CloseBox(const Surroundings& saved) {
  MouseRegionsOff();
  PopMouse();
  PopWindow();
  PopColors();
  SetWindow(saved.wmin_x + 1, saved.wmin_y + 1, saved.wmax_x + 1, saved.wmax_y + 1);
  pc::BiosSetCursorPos(saved.cur_row, saved.cur_col);
  pc::BiosSetCursorShape(saved.shape);
  Kit().cursor_on = (saved.shape & 0x2000) == 0;
}

// The box shown instead of an empty list, until Esc or a right click on it.
void EmptyListBox(const ListSettings& s, int width) {
  ListRect b{s.Left, s.Top, s.Left + width - 1, s.Top + 2};
  Surroundings saved = OpenBox(b, s, "Press <Esc>");
  Say(b.left + 1 + std::max(b.Inner() - 8, 0) / 2, b.top + 1, "No Files");
  AddMouseRegion(b.left, b.top, b.right, b.bottom, kBoxRegionCode, mev::kRightUp);
  MouseRegionsOn();
  for (;;) {
    EventRec ev;
    WaitEvent(ev);
    if (ev.Kind == kMouseEvent ? ev.Code() == kBoxRegionCode : ev.Char() == 27) break;
  }
  CloseBox(saved);
}

uint32_t TicksSince(uint32_t then) {
  return (pc::BiosTicks() + pc::kTicksPerDay - then) % pc::kTicksPerDay;
}

bool LeftHeld() {
  return ReadMouse().LeftHeld();
}

void FlushKeys() {
  pc::KbdFlush();
  Con().PendingScan = 0;
}

class ListRun {
 public:
  ListRun(const ListRect& box, const ListSettings& s, const EntryList& entries, MarkList* marks)
      : b_(box), entries_(entries), marks_(marks), n_(static_cast<int>(entries.size())) {
    normal_ = MakeAttr(s.NormalFg, s.NormalBg);
    bar_ = MakeAttr(s.BarFg, s.BarBg);
    mark_attr_ = MakeAttr(0, s.NormalBg);
    rows_ = b_.Rows();
    under_up_ = ReadCell(b_.right, b_.bottom - 2);
    under_down_ = ReadCell(b_.right, b_.bottom - 1);
    for (int x = b_.left + 1; x < b_.right; ++x) bottom_line_.push_back(ReadCell(x, b_.bottom));
  }

  // The chosen entry, or -1 after Esc.
  int Run(int start) {
    cur_ = std::clamp(start, 0, n_ - 1);
    first_ = std::max(cur_ - rows_ / 2, 0);
    Draw();
    AddRegions();
    for (;;) {
      EventRec ev;
      WaitEvent(ev);
      int r = ev.Kind == kMouseEvent ? Mouse(ev) : Key(ev);
      if (r != kGoOn) return r;
    }
  }

 private:
  static constexpr int kGoOn = -2, kEsc = -1;

  bool Tag() const { return marks_ != nullptr; }
  bool Marked(int e) const {
    return Tag() && std::find(marks_->begin(), marks_->end(), e) != marks_->end();
  }
  const ListEntry& Entry(int e) const { return entries_[static_cast<size_t>(e)]; }

  void DrawRow(int i) {
    int e = first_ + i;
    int y = b_.top + 1 + i;
    int x = b_.left + 1;
    int width = b_.Inner();
    std::string text;
    if (e < n_) {
      std::string name(Shown(Entry(e)));
      name.resize(std::max(name.size(), static_cast<size_t>(kNameWidth)), ' ');
      text = " " + name + Entry(e).Info;
    }
    if (Tag()) {
      WriteCell(x++, y, MakeCell(e < n_ && Marked(e) ? kMarkChar : ' ', mark_attr_));
      --width;
    }
    uint8_t attr = e == cur_ ? bar_ : normal_;
    for (int i2 = 0; i2 < width; ++i2) {
      uint8_t ch = i2 < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i2]) : ' ';
      WriteCell(x + i2, y, MakeCell(ch, attr));
    }
  }

  bool UpShown() const { return n_ > rows_ && first_ > 0; }
  bool DownShown() const { return n_ > rows_ && first_ + rows_ < n_; }

  // The bottom frame line shows the highlighted entry's Linux name where the
  // list shows an alias for it, cut from the left to fit between the corners.
  void DrawRealName() {
    for (size_t i = 0; i < bottom_line_.size(); ++i)
      WriteCell(b_.left + 1 + static_cast<int>(i), b_.bottom, bottom_line_[i]);
    const std::string& real = Entry(cur_).Real;
    int room = static_cast<int>(bottom_line_.size()) - 4;  // a frame piece and a blank each side
    if (real.empty() || room < 1) return;
    std::string text = " " + FitLeft(real, std::min(real.size(), static_cast<size_t>(room))) + " ";
    uint8_t attr = CellAttr(bottom_line_.front());
    for (size_t i = 0; i < text.size(); ++i)
      WriteCell(b_.left + 2 + static_cast<int>(i), b_.bottom,
                MakeCell(static_cast<uint8_t>(text[i]), attr));
  }

  void Draw() {
    for (int i = 0; i < rows_; ++i) DrawRow(i);
    DrawRealName();
    if (b_.bottom - 2 > b_.top)
      WriteCell(b_.right, b_.bottom - 2,
                UpShown() ? MakeCell(kUpArrow, CellAttr(under_up_)) : under_up_);
    if (b_.bottom - 1 > b_.top)
      WriteCell(b_.right, b_.bottom - 1,
                DownShown() ? MakeCell(kDownArrow, CellAttr(under_down_)) : under_down_);
  }

  void AddRegions() {
    for (int i = 0; i < rows_; ++i)
      AddMouseRegion(b_.left + 1, b_.top + 1 + i, b_.right - 1, b_.top + 1 + i,
                     static_cast<uint16_t>(i + 1), mev::kLeftDown | mev::kLeftUp);
    AddMouseRegion(b_.right, b_.bottom - 2, b_.right, b_.bottom - 2, kUpCode, mev::kLeftDown);
    AddMouseRegion(b_.right, b_.bottom - 1, b_.right, b_.bottom - 1, kDownCode, mev::kLeftDown);
    AddMouseRegion(b_.left, b_.top, b_.right, b_.bottom, kBoxRegionCode, mev::kRightDown);
    AddMouseRegion(1, 1, Con().ScreenCols, Con().ScreenRows, kDragCode, mev::kMove | mev::kLeftUp);
    MouseRegionsOn();
  }

  bool StepDown() {
    if (cur_ >= n_ - 1) return false;
    ++cur_;
    if (cur_ >= first_ + rows_) ++first_;
    Draw();
    return true;
  }

  bool StepUp() {
    if (cur_ <= 0) return false;
    --cur_;
    if (cur_ < first_) first_ = cur_;
    Draw();
    return true;
  }

  void Top() {
    first_ = cur_ = 0;
    Draw();
  }

  void Page(bool down) {
    for (int i = 0; i < rows_; ++i) down ? StepDown() : StepUp();
  }

  // Single steps to the last entry; a waiting event stops the walk and is
  // then handled as usual.
  void WalkToEnd() {
    while (cur_ < n_ - 1 && !EventReady()) StepDown();
  }

  // The next entry after the current one whose shown text starts with c,
  // wrapping to the top; a key typed meanwhile stops the search and every
  // waiting key is dropped.
  void Search(uint8_t c) {
    const int start = cur_;
    for (;;) {
      if (EventReady()) {
        FlushKeys();
        return;
      }
      if (cur_ >= n_ - 1)
        Top();
      else
        StepDown();
      if (cur_ == start) return;
      if (!Marked(cur_) && StartsWith(Entry(cur_), c)) return;
    }
  }

  // Whether the letter search stops at the entry: its shown text starts with
  // c, or, for a directory, the name inside the bracket does.
  static bool StartsWith(const ListEntry& e, uint8_t c) {
    std::string_view shown = Shown(e);
    if (shown.empty()) return false;
    if (UpCaseChar(static_cast<uint8_t>(shown[0])) == c) return true;
    return IsDirEntry(e) && shown.size() > 1 && UpCaseChar(static_cast<uint8_t>(shown[1])) == c;
  }

  void Toggle(int e) {
    auto it = std::find(marks_->begin(), marks_->end(), e);
    if (it != marks_->end())
      marks_->erase_at(static_cast<size_t>(it - marks_->begin()));
    else if (!marks_->push_back(e))
      FatalError(kErrNoMemory, "Insufficient Memory [TagItems]");
    Draw();
  }

  int Enter() {
    if (Tag() && marks_->empty()) Toggle(cur_);
    return cur_;
  }

  int Key(const EventRec& ev) {
    uint8_t ch = ev.Char();
    if (ch == 0) {
      switch (ev.ScanCode()) {
        case pc::scan::kUp:
        case pc::scan::kTab:  // Shift-Tab
          StepUp();
          break;
        case pc::scan::kDown:
          StepDown();
          break;
        case pc::scan::kPgUp:
          Page(false);
          break;
        case pc::scan::kPgDn:
          Page(true);
          break;
        case pc::scan::kHome:
          Top();
          break;
        case pc::scan::kEnd:
          WalkToEnd();
          break;
        default:
          break;
      }
      return kGoOn;
    }
    switch (ch) {
      case 5:  // Ctrl-E
        StepUp();
        break;
      case 24:  // Ctrl-X
      case 9:
        StepDown();
        break;
      case 18:  // Ctrl-R
        Page(false);
        break;
      case 3:  // Ctrl-C
        Page(true);
        break;
      case 1:  // Ctrl-A
        Top();
        break;
      case 13:
        return Enter();
      case 27:
        return kEsc;
      case ' ':
        if (Tag()) Toggle(cur_);
        StepDown();
        break;
      default:
        if (ch >= 0x21 && ch <= 0x7E) Search(UpCaseChar(ch));
        break;
    }
    return kGoOn;
  }

  // Steps while the left button stays held where `there` says.
  template <typename Where>
  void HoldScroll(bool down, Where there) {
    while (LeftHeld() && there()) {
      down ? StepDown() : StepUp();
      uint64_t deadline = pc::PcNowMs() + kTickMs;
      while (pc::PcNowMs() < deadline && LeftHeld() && there()) pc::PcWaitUntil(deadline, true);
    }
    DropMouseEvents();
    if (!LeftHeld()) dragging_ = false;
  }

  int Mouse(const EventRec& ev) {
    uint16_t code = ev.Code();
    if (code == kBoxRegionCode) return kEsc;
    if (code == kUpCode || code == kDownCode) {
      bool down = code == kDownCode;
      if (down ? DownShown() : UpShown()) {
        int col = b_.right, row = down ? b_.bottom - 1 : b_.bottom - 2;
        HoldScroll(down, [col, row] {
          MouseNow m = ReadMouse();
          return m.col == col && m.row == row;
        });
      }
      return kGoOn;
    }
    if (code == kDragCode) {
      if (ev.Bits & mev::kLeftUp) dragging_ = false;
      if ((ev.Bits & mev::kMove) && dragging_) {
        if (ev.Row() <= b_.top)
          HoldScroll(false, [this] { return ReadMouse().row <= b_.top; });
        else if (ev.Row() >= b_.bottom)
          HoldScroll(true, [this] { return ReadMouse().row >= b_.bottom; });
      }
      return kGoOn;
    }
    int e = first_ + code - 1;
    if (code < 1 || e >= n_) return kGoOn;
    if (ev.Bits & mev::kLeftDown) {
      cur_ = e;
      dragging_ = true;
      Draw();
    }
    if (ev.Bits & mev::kLeftUp) {
      dragging_ = false;
      bool twice = e == last_release_ && TicksSince(last_release_tick_) <= kDoubleClickTicks;
      last_release_ = twice ? -1 : e;
      last_release_tick_ = pc::BiosTicks();
      cur_ = e;
      Draw();
      if (Tag()) Toggle(e);
      if (twice) return Enter();
    }
    return kGoOn;
  }

  ListRect b_;
  const EntryList& entries_;
  MarkList* marks_;
  int n_;
  int rows_ = 1;
  int first_ = 0, cur_ = 0;
  uint8_t normal_ = 7, bar_ = 0x70, mark_attr_ = 0;
  uint16_t under_up_ = 0, under_down_ = 0;
  std::vector<uint16_t> bottom_line_;  // the frame between the bottom corners
  int last_release_ = -1;
  uint32_t last_release_tick_ = 0;
  bool dragging_ = false;
};

int StartEntry(const EntryList& entries, const std::string& seed) {
  if (seed.empty()) return 0;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Name == seed) return static_cast<int>(i);
  return 0;
}

void SetList(ListSettings& s, int x1, int y1, int x2, int y2, uint8_t style,
             std::string_view title) {
  s.Left = static_cast<uint8_t>(std::min(x1, x2));
  s.Right = static_cast<uint8_t>(std::max(x1, x2));
  s.Top = static_cast<uint8_t>(std::min(y1, y2));
  s.Bottom = static_cast<uint8_t>(std::max(y1, y2));
  s.Style = style;
  s.Title = Cut(title, 80);
  int len = static_cast<int>(s.Title.size());
  if (len > s.Right - s.Left - 1) s.Right = static_cast<uint8_t>(std::min(s.Left + len + 1, 80));
}

void SetColours(ListSettings& s, uint8_t nfg, uint8_t nbg, uint8_t bfg, uint8_t bbg) {
  s.NormalFg = nfg;
  s.NormalBg = nbg;
  s.BarFg = bfg;
  s.BarBg = bbg;
}

void DropTagList() {
  PickLists().TagMarks.clear();
  PickLists().TagEntries.clear();
}

std::string WithoutBlanks(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return r;
}

// A directory entry's name without its sort character and brackets.
std::string DirName(const ListEntry& e) {
  std::string_view s = Shown(e);
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

}  // namespace

std::string SizeDateText(uint32_t size, uint32_t packed_time) {
  pc::DateTime dt = pc::UnpackTime(packed_time);
  int hour = dt.Hour;
  char half = 'a';
  if (hour > 12) {
    hour -= 12;
    half = 'p';
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%9lu %02u-%02u-%02u %02d:%02u%c",
                static_cast<unsigned long>(size), static_cast<unsigned>(dt.Month),
                static_cast<unsigned>(dt.Day), static_cast<unsigned>(dt.Year % 100u), hour,
                static_cast<unsigned>(dt.Min), half);
  return buf;
}

void PickWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title) {
  SetList(PickLists().PickSet, x1, y1, x2, y2, style, title);
}

void TagWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title) {
  SetList(PickLists().TagSet, x1, y1, x2, y2, style, title);
}

void PickColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg) {
  SetColours(PickLists().PickSet, normal_fg, normal_bg, bar_fg, bar_bg);
}

void TagColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg) {
  SetColours(PickLists().TagSet, normal_fg, normal_bg, bar_fg, bar_bg);
}

std::string PickFile(std::string_view request) {
  const ListSettings& s = PickLists().PickSet;
  Options o = ParseRequest(request);
  std::string dir, name, ext;
  pc::FSplit(o.mask, &dir, &name, &ext);
  std::string prefix;
  if (!dir.empty()) {
    std::string real;
    prefix = pc::DosRealPath(dir, &real) == 0 ? real : dir;
    if (prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  }
  EntryList entries = ReadEntries(o, prefix, name + ext, "[PickFile]");
  PickLists().PickRec = {};
  if (entries.empty()) {
    EmptyListBox(s, 14);
    return {};
  }
  ListRect b = ListBox(s, false, o, static_cast<int>(entries.size()));
  Surroundings saved = OpenBox(b, s, s.Title);
  int chosen = ListRun(b, s, entries, nullptr).Run(StartEntry(entries, o.seed));
  CloseBox(saved);

  std::string result;
  if (chosen >= 0) {
    const ListEntry& e = entries[static_cast<size_t>(chosen)];
    if (IsDirEntry(e)) {
      result = prefix + WithoutBlanks(DirName(e));
      PickLists().PickRec.Attr = kListDirAttr;
      PickLists().PickRec.Name = WithoutBlanks(DirName(e));
    } else {
      std::string file = WithoutBlanks(Shown(e));
      if (o.no_ext) file += ext;
      result = prefix + file;
      if (pc::DosFindFirst(result, o.attr, &PickLists().PickRec) != 0) PickLists().PickRec = {};
    }
  }
  return result;
}

uint16_t TagFile(std::string_view request) {
  const ListSettings& s = PickLists().TagSet;
  DropTagList();
  Options o = ParseRequest(request);
  size_t cut = o.mask.find_last_of("\\/");
  PickLists().TagDir = cut == std::string::npos ? "" : o.mask.substr(0, cut + 1);
  PickLists().TagAttr = o.attr;
  PickLists().TagEntries =
      ReadEntries(o, PickLists().TagDir, o.mask.substr(PickLists().TagDir.size()), "[TagFile]");
  const EntryList& entries = PickLists().TagEntries;
  ListRect b = ListBox(s, true, o, static_cast<int>(entries.size()));
  if (entries.empty()) {
    EmptyListBox(s, b.right - b.left + 1);
    return 0;
  }
  Surroundings saved = OpenBox(b, s, s.Title);
  int chosen = ListRun(b, s, entries, &PickLists().TagMarks).Run(StartEntry(entries, o.seed));
  CloseBox(saved);
  if (chosen < 0) {
    PickLists().TagMarks.clear();
    return 0;
  }
  return static_cast<uint16_t>(PickLists().TagMarks.size());
}

void NextTag(std::string& name) {
  PickLists().TagRec = {};
  name.clear();
  if (PickLists().TagMarks.empty()) return;
  int e = PickLists().TagMarks.front();
  PickLists().TagMarks.erase_at(0);
  const ListEntry& entry = PickLists().TagEntries[static_cast<size_t>(e)];
  if (IsDirEntry(entry)) {
    name = Cut(DirName(entry), 12);
    PickLists().TagRec.Attr = kListDirAttr;
    PickLists().TagRec.Name = name;
  } else {
    name = Cut(Shown(entry), 12);
    if (pc::DosFindFirst(PickLists().TagDir + name, PickLists().TagAttr, &PickLists().TagRec) != 0)
      PickLists().TagRec = {};
  }
  if (PickLists().TagMarks.empty()) PickLists().TagEntries.clear();
}

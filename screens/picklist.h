// The pick and tag lists: pop-up lists of the entries of a directory. The pick
// list returns one name; the tag list lets the user mark several with the
// space bar, and NextTag then hands the marked names out in the order they
// were marked.
//
// The request string of PickFile and TagFile is a file mask, then option words:
// NOEXTENSION, READONLY, HIDDEN, SYSTEM, DIRECTORY, ANYFILE, NORMAL, SIZE&DATE,
// ADDDIRECTORIES and SEED=name. Without attribute words a list holds the plain
// entries, read-only ones among them: on Linux every file the user may not
// write carries that bit, and such files are still shown, copied and moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "toolkit/toolkit.h"

namespace screens {

// The window and colours of one of the two lists; they persist between calls.
struct ListSettings {
  uint8_t Top = 11, Bottom = 21, Left = 11, Right = 31;
  uint8_t NormalFg = 7, NormalBg = 0;
  uint8_t BarFg = 0, BarBg = 7;
  uint8_t Style = 1;  // box style byte, as Box takes it
  std::string Title;  // at most 80 characters
};

struct ListEntry {
  // A directory is stored as "\x01[NAME]" so that directories sort first.
  std::string Name;
  std::string Info;  // size, date and time of a file, with SIZE&DATE
  // The Linux name, as cell characters, where it differs from the DOS name
  // by more than case (an alias, for one); empty otherwise.
  std::string Real;
};

// A list whose elements each take kBytes of the kit's heap while they are in
// it: the share follows the size, so no path can forget to give it back.
template <typename T, uint32_t kBytes>
class ChargedList {
 public:
  // Appends v; false, adding nothing, when the kit's heap is exhausted.
  bool push_back(T v) {
    if (!share_.Grow(kBytes)) return false;
    items_.push_back(std::move(v));
    return true;
  }
  void erase_at(size_t i) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    share_.Shrink(kBytes);
  }
  void clear() {
    items_.clear();
    share_.Clear();
  }
  template <typename Less>
  void stable_sort(Less less) {
    std::stable_sort(items_.begin(), items_.end(), less);
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const T& operator[](size_t i) const { return items_[i]; }
  const T& front() const { return items_.front(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
  toolkit::KitHeapShare share_;
};

// What a list node and a mark cost on the kit's heap.
constexpr uint32_t kEntryBytes = 32, kMarkBytes = 4;
using EntryList = ChargedList<ListEntry, kEntryBytes>;
using MarkList = ChargedList<int, kMarkBytes>;

struct PickListState {
  ListSettings PickSet, TagSet;
  // Result record of PickFile: the chosen entry, all zero after Esc.
  pc::SearchRec PickRec;
  // Result record of NextTag.
  pc::SearchRec TagRec;
  // The last tag list, kept for NextTag: its entries, the entry numbers (from
  // 0) in the order they were marked, its directory and attribute set.
  EntryList TagEntries;
  MarkList TagMarks;
  std::string TagDir;
  uint8_t TagAttr = 0;
};

// The file lists of the current machine.
inline PickListState& PickLists() {
  return pc::Record<PickListState>();
}

// Directory entry bit of the result records.
constexpr uint8_t kListDirAttr = 0x10;

void PickWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title);
void TagWindow(int x1, int y1, int x2, int y2, uint8_t style, std::string_view title);
void PickColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg);
void TagColors(uint8_t normal_fg, uint8_t normal_bg, uint8_t bar_fg, uint8_t bar_bg);

// The chosen name (with the mask's directory in front when it named one), or
// an empty string after Esc or when nothing matched.
std::string PickFile(std::string_view request);
// The number of marked entries; 0 after Esc or when nothing matched.
uint16_t TagFile(std::string_view request);
// The first name still marked (without its directory) or an empty name.
void NextTag(std::string& name);

// The size and date text of a file: size in 9 columns, "mm-dd-yy hh:mmA".
std::string SizeDateText(uint32_t size, uint32_t packed_time);

// ---------------------------------------------------------------------------
// A running list's input loop as data: each event is decoded to what it asks
// of the list, and a pure step takes the list's position from one event to the
// next. Every event's action is finished before the next event is read, so keys
// that arrive together (End Up Enter) act one after another and none is lost.

enum class ListIntent : uint8_t {
  kNone,
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kSpace,
  kEnter,
  kEsc,
  kLetter,     // arg: the character, upper-cased
  kPress,      // the left button pressed on a row; arg: the row from 1
  kRelease,    // released on a row; arg: the row from 1
  kArrowUp,    // the left button pressed on the up scroll mark
  kArrowDown,  // on the down scroll mark
  kDragMove,   // the pointer moved; arg: its screen row
  kDragEnd,    // the left button released anywhere
};

struct ListInput {
  ListIntent intent = ListIntent::kNone;
  int arg = 0;
  uint32_t tick = 0;  // the BIOS tick count when it was read (double clicks)
};

// What the event asks of a list (tick is left 0).
ListInput ListInputOf(const toolkit::EventRec& ev);

// The position of a running list and the state of its mouse handling.
struct ListPos {
  int count = 0, rows = 1;          // entries; rows inside the box
  int box_top = 0, box_bottom = 0;  // screen rows of the frame lines
  int first = 0, cur = 0;           // the entry in the top row; the highlighted one
  bool dragging = false;            // the left button went down on a row and is held
  int last_release = -1;            // entry of a first release, for a double click
  uint32_t last_release_tick = 0;
  bool operator==(const ListPos&) const = default;

  bool UpShown() const { return count > rows && first > 0; }
  bool DownShown() const { return count > rows && first + rows < count; }
};

// What a step leaves to the list besides its new position.
enum class ListThen : uint8_t {
  kGoOn,
  kChoose,  // Enter: the tag list marks the highlighted entry when none is
  kCancel,
  kHoldUp,     // step up while the left button stays held on the up mark
  kHoldDown,   // step down while it stays held on the down mark
  kHoldAbove,  // step up while it stays held above the list's rows
  kHoldBelow,  // step down while it stays held below them
};

struct ListStep {
  ListPos pos;
  int toggle = -1;  // the entry whose mark flips in a tag list, before anything else
  ListThen then = ListThen::kGoOn;
};

// The step an input takes from pos. tag: the list marks entries; stops(e):
// whether the letter search (for in.arg) stops at entry e.
ListStep StepList(const ListPos& pos, const ListInput& in, bool tag,
                  const std::function<bool(int)>& stops);

}  // namespace screens

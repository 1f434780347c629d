// A terminal emulator (libvterm) for the tests: the renderer's output goes in,
// cells with glyphs and colours, and the cursor, come out.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

namespace pc::terminal::testing {

// Owns one libvterm terminal; bytes written in are parsed into its screen buffer, and terminal
// property changes such as cursor look, alternate screen and mouse mode arrive through OnProp and
// are kept in the fields below. Copying is deleted because the destructor frees vt_, so two copies
// would free it twice.
class VtermScreen {
 public:
  VtermScreen(int cols, int rows) : cols_(cols), rows_(rows) {
    // vterm_new takes rows before columns, the reverse of this constructor's order.
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Only the settermprop slot, the fourth in libvterm's screen callback table, is filled. The
    // table is static so it outlives the constructor and is shared by every instance; each
    // instance is told apart by the this pointer passed as user data.
    static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &VtermScreen::OnProp,
                                                   nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Write(std::string_view bytes) {
    size_t done = 0;
    // vterm_input_write reports how many bytes it consumed, so the loop feeds the rest until every
    // byte has been taken.
    while (done < bytes.size())
      done += vterm_input_write(vt_, bytes.data() + done, bytes.size() - done);
    // Flushes the screen layer's held-back damage so the cells read next reflect all the bytes
    // just written.
    vterm_screen_flush_damage(screen_);
  }
  void Resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    // Keeps the cached size and the terminal's size in step; libvterm again takes rows first.
    vterm_set_size(vt_, rows, cols);
  }

  // Column and row from 0.
  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell cell{};
    // VTermPos is ordered row then column, the reverse of this method's arguments.
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  char32_t Glyph(int col, int row) const {
    // Only the first code point is read; any combining characters in later slots are dropped.
    char32_t c = Cell(col, row).chars[0];
    return c == 0 ? U' ' : c;  // libvterm keeps erased cells empty
  }
  // The cursor (from 0) and its look.
  int CursorCol() const { return CursorPos().col; }
  int CursorRow() const { return CursorPos().row; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  bool cursor_blink() const { return cursor_blink_; }
  bool altscreen() const { return altscreen_; }
  int mouse_mode() const { return mouse_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  VTermPos CursorPos() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // Returns 1 so libvterm treats each property as accepted; properties not listed here are
  // ignored.
  static int OnProp(VTermProp prop, VTermValue* val, void* user) {
    auto* me = static_cast<VtermScreen*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        me->cursor_visible_ = val->boolean;
        break;
      case VTERM_PROP_CURSORSHAPE:
        me->cursor_shape_ = val->number;
        break;
      case VTERM_PROP_CURSORBLINK:
        me->cursor_blink_ = val->boolean;
        break;
      case VTERM_PROP_ALTSCREEN:
        me->altscreen_ = val->boolean;
        break;
      case VTERM_PROP_MOUSE:
        me->mouse_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int cols_, rows_;
  // These start values stand until libvterm reports a change through OnProp.
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = false;
  bool altscreen_ = false;
  int mouse_ = 0;
};

}  // namespace pc::terminal::testing

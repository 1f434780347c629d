// Asking a terminal what it draws: the questions, and a reader of its answers
// that lets every other byte through (keys typed meanwhile go on to the
// input decoder). Pure: bytes in, findings out, resumable at any byte.
//
// The questions, in this order: the kitty graphics protocol's query (a 1 x 1
// image that is only checked, never kept), XTSMGRAPHICS for the number of
// colour registers, the cell size in pixels (CSI 16 t), and last the primary
// device attributes (DA1), which every terminal answers: its answer ends the
// wait, and a terminal that answered nothing before it knows no more.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::terminal {

enum class PixelProtocol : uint8_t { Off, Sixel, Kitty, Auto };

// The image id the kitty query uses (an id of its own: nothing is kept).
constexpr uint32_t kKittyProbeId = 31;

std::string GraphicsQuestions();

struct GraphicsFindings {
  bool answered = false;       // the DA1 answer came
  bool sixel = false;          // DA1 lists 4
  bool kitty = false;          // the kitty query was answered OK
  int sixel_registers = 0;     // from XTSMGRAPHICS, 0 unknown
  int cell_w = 0, cell_h = 0;  // from CSI 16 t, 0 unknown
};

// The protocol a run with `wanted` uses, given the answers: Auto takes kitty,
// then Sixel, else Off (text cells).
PixelProtocol ChooseProtocol(PixelProtocol wanted, const GraphicsFindings& found);

class GraphicsProbe {
 public:
  // Reads terminal bytes: answers are taken, every other byte is appended to
  // `other` in order.
  void Feed(std::string_view bytes, std::string& other);
  const GraphicsFindings& findings() const { return found_; }

 private:
  enum class State : uint8_t { Ground, Esc, Csi, Apc, ApcEsc };
  void EndCsi(char final, std::string& other);
  void EndApc();

  State state_ = State::Ground;
  std::string seq_;  // the sequence read so far, from its ESC
  GraphicsFindings found_;
};

}  // namespace pc::terminal

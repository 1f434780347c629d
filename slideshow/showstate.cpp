#include "slideshow/showstate.h"

#include "pc/pc.h"
#include "render/console.h"

void QuitShow() {
  Con().ConsoleAttr = 7;
  SetBorderColor(0);
  pc::Halt(0);
}

void SetBorderColor(uint8_t colour) {
  pc::BiosSetBorder(colour);
}

void MakeUpper(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void WriteDirect(std::string_view text, uint8_t col, uint8_t row, uint8_t attr) {
  uint32_t cell = (col - 1u) + uint32_t{DirectVideo().Columns} * (row - 1u);
  for (char c : text) {
    auto offset = static_cast<uint16_t>(DirectVideo().Offset + 2 * cell++);
    *pc::VideoPtr(DirectVideo().Segment, offset) = MakeCell(static_cast<uint8_t>(c), attr);
  }
}

void InitDirectVideo() {
  DirectVideo().Segment = Con().StartMode == 7 ? pc::kMonoSegment : pc::kColorSegment;
  DirectVideo().Offset = 0;
  DirectVideo().Columns = pc::BdaByte(pc::bda::kColumns);
}

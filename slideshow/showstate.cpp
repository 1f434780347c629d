/*
 * Small helpers of the slide show: QuitShow resets the attribute and border and then halts with
 * code 0, SetBorderColor goes to the video BIOS, and MakeUpper upper-cases ASCII letters.
 */
#include "slideshow/showstate.h"

#include "pc/pc.h"
#include "render/console.h"

using namespace render;

namespace slideshow {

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

}  // namespace slideshow

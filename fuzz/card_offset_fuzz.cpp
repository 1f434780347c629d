// The card's payload-offset reader on arbitrary bytes as the card file: the
// offset it finds never lies beyond the file, and the number of reads stays
// within a bound set by the file's size, whatever the headers claim.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "card/card.h"
#include "pc/dos.h"
#include "pc/sim_host.h"
#include "tests/support/temp_dir.h"

using namespace card;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = zvtest::MakeTempDir("zvcardfuzz");
  static const std::string path = dir + "/card";
  if (dir.empty()) std::abort();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  pc::SimHost host;
  pc::ResetDos();
  uint16_t handle = 0;
  if (pc::DosOpen(path, pc::kOpenRead, &handle) != 0) std::abort();
  uint32_t offset = 0;
  try {
    if (ElfImageSize(handle, &offset) && offset > size) std::abort();
  } catch (const pc::SimExit&) {
    // A read that failed is a run-time error: an end, not a fault.
  }
  // The file header twice, one entry count, then each header entry inside the
  // file (at least 20 bytes each, in two tables).
  if (pc::g_dos().read_calls > 3 + 2 * (size / 20 + 1)) std::abort();
  pc::ResetDos();
  return 0;
}

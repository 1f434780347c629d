// --make-card's checks of the picture on any bytes: the first byte picks a
// size near the screen files' limit (the file made sparse) or the bytes as
// they are. A card is made exactly when the picture is at most 16 MiB and no
// program (no ELF file); it is then the player's bytes followed by the
// picture's, and otherwise nothing is left beside it. The message is one
// printable line (tests/support/output_check.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "card/make_card.h"
#include "pc/file_io.h"
#include "tests/support/output_check.h"
#include "tests/support/temp_dir.h"

using namespace card;

namespace {

// A small ELF executable as the player.
constexpr const char* kPlayer = "/bin/true";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string dir = zvtest::MakeTempDir("zvmakecardfuzz");
  static const std::string player = ReadAll(kPlayer);
  static size_t player_size = 0;  // the player's part of every card: the same each time
  if (dir.empty() || player.empty()) std::abort();
  const std::string picture = dir + "/pic.ans", card = dir + "/card";
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::ofstream(picture, std::ios::binary | std::ios::trunc) << bytes;
  uint64_t picture_size = bytes.size();
  if ((data[0] & 0xF0) == 0xF0) {  // either side of the limit
    picture_size = pc::kMaxScreenFileBytes - 8 + (data[0] & 0x0F);
    if (truncate(picture.c_str(), static_cast<off_t>(picture_size)) != 0) std::abort();
    bytes.resize(picture_size, '\0');
  }

  std::string message;
  const int status = MakeCard(kPlayer, picture, card, &message);
  const bool elf = bytes.size() >= 4 && std::memcmp(bytes.data(),
                                                    "\x7F"
                                                    "ELF",
                                                    4) == 0;
  const bool wanted = !elf && picture_size <= pc::kMaxScreenFileBytes;
  if ((status == kMakeCardDone) != wanted) {
    std::fprintf(stderr, "status %d for %llu bytes: %s\n", status,
                 static_cast<unsigned long long>(picture_size), message.c_str());
    std::abort();
  }
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  if (entries != (wanted ? 2u : 1u)) std::abort();  // the picture, and the card if made
  if (wanted) {
    const std::string made = ReadAll(card);
    if (made.size() < bytes.size() ||
        made.compare(made.size() - bytes.size(), bytes.size(), bytes) != 0)
      std::abort();
    const size_t part = made.size() - bytes.size();
    if (player_size == 0) player_size = part;
    if (part != player_size || player.compare(0, part, made, 0, part) != 0) std::abort();
    std::filesystem::remove(card);
  } else {
    if (message.empty() || message.find('\n') != std::string::npos) std::abort();
    if (!zvtest::StrayOutput(message, zvtest::OutputKind::Text).empty()) std::abort();
  }
  return 0;
}

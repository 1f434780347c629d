#include "card/make_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "card/elf_image.h"
#include "pc/file_io.h"
#include "pc/runtime.h"

namespace card {

namespace {

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The file's name as the user gave it, its control bytes escaped.
std::string Failure(const std::string& name, const std::string& what) {
  return "brisvane: " + pc::Printable(name) + ": " + what;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies `count` bytes from `from`, at its current position, to the card;
// on failure, the message names the file that failed.
bool Copy(int from, const std::string& from_name, pc::OutFile& to, const std::string& to_name,
          long long count, std::string* message) {
  std::vector<char> buf(1 << 16);
  while (count > 0) {
    size_t want = std::min(buf.size(), static_cast<size_t>(count));
    ssize_t r = read(from, buf.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      *message = Failure(from_name, r < 0 ? std::strerror(errno) : "ends too early");
      return false;
    }
    if (!pc::OutFileWrite(to, buf.data(), static_cast<size_t>(r))) {
      *message = Failure(to_name, std::strerror(to.error));
      return false;
    }
    count -= r;
    if (g_make_card_block_written) g_make_card_block_written();
  }
  return true;
}

}  // namespace

int MakeCard(std::string_view own_file, const std::string& picture, const std::string& card,
             std::string* message) {
  const std::string self_name(own_file);
  Fd self(open(self_name.c_str(), O_RDONLY | O_CLOEXEC));
  uint32_t player_size = 0;
  struct stat self_st {};
  bool self_ok = self.fd >= 0 && fstat(self.fd, &self_st) == 0 &&
                 ElfImageSize(
                     [&](uint64_t pos, uint8_t* buf, uint16_t count) {
                       return pread(self.fd, buf, count, static_cast<off_t>(pos)) ==
                              static_cast<ssize_t>(count);
                     },
                     static_cast<uint64_t>(self_st.st_size), &player_size);
  if (!self_ok) {
    *message = Failure(self_name, "cannot read the player itself");
    return kMakeCardFailed;
  }

  // Not blocking: a named pipe given as the picture must not hang the command.
  Fd pic(open(picture.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (pic.fd < 0) {
    *message = Failure(picture, std::strerror(errno));
    return kMakeCardFailed;
  }
  struct stat st {};
  if (fstat(pic.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *message = Failure(picture, "not a regular file");
    return kMakeCardFailed;
  }
  // A program (a card among them) as the picture would make a card that
  // plays machine code, and a card of a card: said first, whatever its size.
  char magic[4] = {};
  if (pread(pic.fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
      std::memcmp(magic,
                  "\x7F"
                  "ELF",
                  4) == 0) {
    *message = Failure(picture, "a program (an ELF file), not a screen file");
    return kMakeCardFailed;
  }
  if (static_cast<uint64_t>(st.st_size) > pc::kMaxScreenFileBytes) {
    *message = Failure(picture, "too large for a screen file (more than 16 MiB)");
    return kMakeCardFailed;
  }
  int flags = fcntl(pic.fd, F_GETFL);
  if (flags >= 0) fcntl(pic.fd, F_SETFL, flags & ~O_NONBLOCK);

  // Written whole or not at all: a failure or an ending signal leaves no card.
  pc::OutFile out;
  std::string why;
  if (!pc::OutFileOpen(out, card, {.mode = 0755, .replace = false}, &why)) {
    *message = out.error == EEXIST ? Failure(card, "already exists; a card is always a new file")
                                   : Failure(card, why);
    return kMakeCardFailed;
  }
  // The picture's size as it was checked: a file that grows meanwhile is cut
  // there, one that shrinks fails.
  bool ok = lseek(self.fd, 0, SEEK_SET) == 0 &&
            Copy(self.fd, self_name, out, card, player_size, message) &&
            Copy(pic.fd, picture, out, card, st.st_size, message);
  if (ok && !pc::OutFileCommit(out, &why)) {
    ok = false;
    *message = out.error == EEXIST ? Failure(card, "already exists; a card is always a new file")
                                   : Failure(card, why);
  }
  if (!ok) {
    pc::OutFileDiscard(out);
    if (message->empty()) *message = Failure(self_name, std::strerror(errno));
    return kMakeCardFailed;
  }
  return kMakeCardDone;
}

int MakeCardCommand(std::string_view own_file, int argc, char** args) {
  std::string message;
  int status = kMakeCardUsage;
  if (argc != 2)
    message = "Usage: brisvane --make-card PICTURE CARD";
  else
    status = MakeCard(own_file, args[0], args[1], &message);
  if (status != kMakeCardDone) {
    message += '\n';
    WriteAll(2, message.data(), message.size());
  }
  return status;
}

}  // namespace card

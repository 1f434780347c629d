#include "card/make_card.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "card/elf_image.h"
#include "pc/runtime.h"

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

// Copies `count` bytes (the rest of the file when count is negative) from
// `from`, at its current position, to `to`; on failure, the message names the
// file that failed.
bool Copy(int from, const std::string& from_name, int to, const std::string& to_name,
          long long count, std::string* message) {
  std::vector<char> buf(1 << 16);
  while (count != 0) {
    size_t want = buf.size();
    if (count > 0 && static_cast<unsigned long long>(count) < want)
      want = static_cast<size_t>(count);
    ssize_t r = read(from, buf.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (r == 0 && count > 0)) {
      *message = Failure(from_name, r < 0 ? std::strerror(errno) : "ends too early");
      return false;
    }
    if (r == 0) break;
    if (!WriteAll(to, buf.data(), static_cast<size_t>(r))) {
      *message = Failure(to_name, std::strerror(errno));
      return false;
    }
    if (count > 0) count -= r;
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
  int flags = fcntl(pic.fd, F_GETFL);
  if (flags >= 0) fcntl(pic.fd, F_SETFL, flags & ~O_NONBLOCK);

  Fd out(open(card.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
  if (out.fd < 0) {
    *message = errno == EEXIST ? Failure(card, "already exists; a card is always a new file")
                               : Failure(card, std::strerror(errno));
    return kMakeCardFailed;
  }
  bool ok = lseek(self.fd, 0, SEEK_SET) == 0 &&
            Copy(self.fd, self_name, out.fd, card, player_size, message) &&
            Copy(pic.fd, picture, out.fd, card, -1, message);
  if (ok && close(out.fd) != 0) {
    ok = false;
    *message = Failure(card, std::strerror(errno));
  }
  out.fd = -1;
  if (!ok) {
    unlink(card.c_str());  // no half-made card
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

#include "viewer/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "pc/runtime.h"
#include "slideshow/showmodes.h"

namespace viewer {

namespace {

// The descriptor of a regular file opened for reading, closed at the end of scope.
class ReadFd {
 public:
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // O_NONBLOCK: opening a FIFO without a writer must not wait; the type is
  // checked before the first read.
  bool Open(const std::string& path, uint64_t& size, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error = std::strerror(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = "a directory, not a screen file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "not a regular file (a FIFO, socket or device); not read";
      return false;
    }
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  // Reads n bytes from pos; false (with a message) on an error or a file
  // that became shorter. Messages name no path: the caller does.
  bool ReadAt(uint64_t pos, uint8_t* buf, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(pos + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = got < 0 ? std::strerror(errno) : "the file became shorter while read";
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

bool LoadScreenFile(const std::string& path, ScreenFile& file, std::string& error) {
  ReadFd fd;
  uint64_t size = 0;
  if (!fd.Open(path, size, error)) return false;
  if (size > kMaxScreenFileBytes) {
    error = std::to_string(size) + " bytes; screen files of more than " +
            std::to_string(kMaxScreenFileBytes >> 20) + " MiB are not shown";
    return false;
  }
  file.path = path;
  file.bytes.resize(static_cast<size_t>(size));
  if (!fd.ReadAt(0, file.bytes.data(), file.bytes.size(), error)) return false;
  file.sauce = ReadSauce(file.bytes);
  return true;
}

bool ReadSauceFile(const std::string& path, SauceInfo& sauce, std::string& error) {
  ReadFd fd;
  uint64_t size = 0;
  if (!fd.Open(path, size, error)) return false;
  std::vector<uint8_t> tail(static_cast<size_t>(std::min<uint64_t>(size, kSauceTailMax)));
  if (!fd.ReadAt(size - tail.size(), tail.data(), tail.size(), error)) return false;
  sauce = ReadSauce(tail, size);
  return true;
}

bool HasScreenExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = Upper(name.substr(dot));
  // Whole extensions only: each one in the list is followed by '~' or the end.
  const size_t at = kScreenExtList.find(ext);
  if (at == std::string_view::npos) return false;
  const size_t after = at + ext.size();
  return after == kScreenExtList.size() || kScreenExtList[after] == '~';
}

std::vector<std::string> ExpandPaths(const std::vector<std::string>& args,
                                     std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    std::error_code ec;
    if (!fs::is_directory(arg, ec)) {
      out.push_back(arg);
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      const std::string name = it->path().filename().string();
      if (it->is_regular_file(type_ec) && HasScreenExtension(name)) names.push_back(name);
    }
    if (ec) {
      errors.push_back(pc::Printable(arg) + ": " + ec.message());  // the only message with its path
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out.push_back((fs::path(arg) / n).string());
  }
  return out;
}

}  // namespace viewer

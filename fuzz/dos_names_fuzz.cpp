// DOS names for arbitrary Linux names: the input, split at "/" and NUL (the
// two bytes a Linux name cannot hold), names the files of a fresh directory.
// Every entry must get a DOS name that is unique, a valid 8.3 name of at most
// 12 characters, and that leads back to its own file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "pc/dos.h"
#include "tests/support/temp_dir.h"

namespace {

bool ValidPart(std::string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Upper-case 8.3: 1-8 characters, then optionally a dot and 1-3.
bool Valid83(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return ValidPart(name, 8);
  return ValidPart(name.substr(0, dot), 8) && ValidPart(name.substr(dot + 1), 3);
}

// One directory for the whole run, emptied after every input.
const std::string& Dir() {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string made = zvtest::MakeTempDir("zv-dosnames-", t && *t ? t : "/tmp");
    if (made.empty()) abort();
    static const std::string removed = made;
    atexit([] { zvtest::RemoveTempDir(removed); });
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Dir();
  std::set<std::string> made;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    size_t cut = rest.find_first_of(std::string_view("/\0", 2));
    std::string name(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255) continue;
    int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    close(fd);
    made.insert(name);
  }

  pc::ResetDos();
  if (pc::DosChDir(dir) != 0) abort();
  std::set<std::string> dos_names, reals;
  pc::SearchRec rec;
  for (int e = pc::DosFindFirst("*.*", pc::faAnyFile, &rec); e == 0; e = pc::DosFindNext(&rec)) {
    if (rec.Name == "." || rec.Name == "..") continue;
    if (rec.Name.size() > 12 || !Valid83(rec.Name)) abort();
    if (!dos_names.insert(rec.Name).second) abort();
    std::string real;
    if (pc::DosRealPath(rec.Name, &real) != 0 || real.rfind(dir + "/", 0) != 0) abort();
    reals.insert(real.substr(dir.size() + 1));
  }
  // Every file was listed once, and each DOS name led to a different one.
  if (reals != made) abort();

  pc::ResetDos();
  for (const std::string& name : made) unlink((dir + "/" + name).c_str());
  return 0;
}

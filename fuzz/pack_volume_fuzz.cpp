// Any bytes as a zip pack entered by the DOS file layer: every folder listed
// (DOS names unique, valid 8.3 names), every entry's real path inside the
// pack, every file opened and read to its end, nothing written anywhere.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive/pack_volume.h"
#include "pc/dos.h"
#include "tests/support/temp_dir.h"

namespace {

// One directory for the whole run; the pack is written over at every input.
const std::string& Dir() {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string made = zvtest::MakeTempDir("zv-packvolume-", t && *t ? t : "/tmp");
    if (made.empty()) abort();
    static const std::string removed = made;
    atexit([] { zvtest::RemoveTempDir(removed); });
    return made;
  }();
  return dir;
}

// Lists a folder (a DOS path ending in "\"), reads its files, enters its
// folders; depth bounds the walk.
void Walk(const std::string& folder, const std::string& top, int depth) {
  std::set<std::string> names;
  std::vector<std::string> folders;
  pc::SearchRec rec;
  for (int e = pc::DosFindFirst(folder + "*.*", pc::faAnyFile, &rec); e == 0;
       e = pc::DosFindNext(&rec)) {
    if (rec.Name == "." || rec.Name == "..") continue;
    if (rec.Name.empty() || rec.Name.size() > 12 || !names.insert(rec.Name).second) abort();
    std::string real;
    if (pc::DosRealPath(folder + rec.Name, &real) != 0 || real.rfind(top + "/", 0) != 0) abort();
    if (rec.Attr & pc::faDirectory) {
      folders.push_back(folder + rec.Name + "\\");
      continue;
    }
    uint16_t h = 0;
    if (pc::DosOpen(folder + rec.Name, pc::kOpenRead, &h) != 0) continue;
    uint8_t buf[4096];
    uint16_t got = 0;
    while (pc::DosRead(h, buf, sizeof buf, &got) == 0 && got > 0) {
    }
    if (pc::DosWrite(h, buf, 1, &got) == 0) abort();
    pc::DosClose(h);
    if (pc::DosDelete(folder + rec.Name) == 0) abort();
  }
  if (depth > 0)
    for (const std::string& f : folders) Walk(f, top, depth - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Dir();
  const std::string pack = dir + "/pack.zip";
  std::ofstream(pack, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  pc::ResetDos();
  pc::g_dos().opener = archive::kPackOpener;
  if (pc::DosChDir(dir) != 0) abort();
  Walk("PACK.ZIP\\", pack, 8);
  pc::ResetDos();
  // Only the pack is there: nothing was made beside it.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.exists();
  if (entries != 1) abort();
  return 0;
}

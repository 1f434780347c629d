// Temporary directories for tests: made fresh under a parent directory and
// removed with everything in them, entries without permissions included.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

namespace zvtest {

// Makes a new directory <parent>/<prefix>XXXXXX; its path, or "" when that failed.
inline std::string MakeTempDir(std::string_view prefix, const std::string& parent = "/tmp") {
  std::string tmpl = parent + "/" + std::string(prefix) + "XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// Removes the directory and all below it; a test may have taken permissions
// away, so they are given back first. Never throws.
inline void RemoveTempDir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  if (dir.empty()) return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

// Every entry below root by its relative path: a file with its bytes, a
// directory with dir_mark.
inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& root,
                                                   const std::string& dir_mark) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) {
      out[rel] = dir_mark;
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// A temporary directory that lives as long as the object.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix, const std::string& parent = "/tmp")
      : path_(MakeTempDir(prefix, parent)) {}
  ~TempDir() { RemoveTempDir(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

}  // namespace zvtest

// The screen files of the shared corpus (../shared/corpus next to the source
// tree, folders ansi and avatar), in name order. An absent folder gives none.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace zvtest {

inline const std::filesystem::path kCorpus = ZV_SOURCE_DIR "/../shared/corpus";

inline std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"ansi", "avatar"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kCorpus / dir, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The bytes of each of those files, in the same order.
inline std::vector<std::string> CorpusContents() {
  std::vector<std::string> contents;
  for (const auto& p : CorpusFiles()) {
    std::ifstream in(p, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return contents;
}

}  // namespace zvtest

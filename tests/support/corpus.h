// The screen files of the test corpus (tests/data/corpus, folders ansi and
// avatar; its README says where they come from), in name order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace zvtest {

inline const std::filesystem::path kCorpus = ZV_SOURCE_DIR "/tests/data/corpus";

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

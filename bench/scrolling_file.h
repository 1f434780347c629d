// The benchmarks' scrolling screen file: 200 lines of 58 characters, each in
// a colour of its own, CR LF after each: about 12,000 bytes that scroll the
// screen 176 times.
#pragma once

#include <cstdio>
#include <string>

namespace zvbench {

inline std::string ScrollingFile() {
  std::string f;
  for (int i = 0; i < 200; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "\x1b[%d;3%dmLine %03d ", i % 2, 1 + i % 7, i);
    std::string line = head;
    while (line.size() < 58) line += "scrolling text ";
    line.resize(58);
    f += line + "\r\n";
  }
  return f;
}

}  // namespace zvbench

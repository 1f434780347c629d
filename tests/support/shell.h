// Shell commands for tests that run programs as processes.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zvtest {

struct ShellResult {
  std::string out;  // what the command wrote on standard output
  int status = -1;  // its exit status; -1 when it did not exit normally
};

inline ShellResult RunShell(const std::string& cmd) {
  ShellResult r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  return r;
}

// Runs a shell command; what it wrote on standard output.
inline std::string Shell(const std::string& cmd) {
  return RunShell(cmd).out;
}

// The string as one shell word.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace zvtest

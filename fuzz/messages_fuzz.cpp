// What both programs write about a user's words and files: the command-line
// messages of zevo and brisvane for any argument, and --info, --print and
// their messages for a file of any name and contents. None may hold a byte
// that acts on a terminal (a control, DEL, a C1 control, a line or paragraph
// separator, a bidirectional control) but the line ends the program writes;
// --print in colour adds its SGR and nothing else
// (tests/support/output_check.h).
// Input: a file name, a NUL, then the file's bytes; the name's length picks
// the colour depth of the second --print.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "card/command_line.h"
#include "tests/support/output_check.h"
#include "viewer/command_line.h"

using namespace card;

namespace {

void Check(std::string_view text, zvtest::OutputKind kind = zvtest::OutputKind::Text) {
  const std::string stray = zvtest::StrayOutput(text, kind);
  if (stray.empty()) return;
  std::fprintf(stderr, "%s\n", stray.c_str());
  abort();
}

void CheckArgs(const std::vector<std::string>& args) {
  viewer::ZevoArgs z;
  BrisvaneArgs b;
  std::string error;
  if (!viewer::ParseZevoArgs(args, z, error)) Check(error);
  error.clear();
  if (!ParseBrisvaneArgs(args, b, error)) Check(error);
}

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zvmsgfuzzXXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string word(input.substr(0, std::min(nul, size_t{200})));
  const std::string_view bytes = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  for (std::string_view form : {"--", "--cell-width=", "--color=", "--delay=", "--baud="})
    CheckArgs({std::string(form) + word});
  CheckArgs({"--png=o.png", word, word});

  // A file of that name (a '/' cannot be in a name) and a missing one.
  std::string name = word.empty() ? "f" : word;
  for (char& c : name)
    if (c == '/') c = '_';
  if (name == "." || name == "..") name = "f";
  const std::string path = Dir() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::vector<std::string> files = {path, path + ".missing"};
  std::string out, errors;
  viewer::RunInfo(files, out, errors);
  Check(out);
  Check(errors);
  out.clear();
  errors.clear();
  viewer::RunPrint(files, std::nullopt, -1, out, errors);
  Check(out);
  Check(errors);
  using pc::terminal::ColorDepth;
  const ColorDepth depths[] = {ColorDepth::Palette256, ColorDepth::TrueColor,
                               ColorDepth::Palette16};
  out.clear();
  errors.clear();
  viewer::RunPrint({path}, depths[word.size() % 3], -1, out, errors);
  Check(out, zvtest::OutputKind::Print);
  Check(errors);
  unlink(path.c_str());
  return 0;
}

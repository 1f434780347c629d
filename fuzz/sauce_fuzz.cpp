// The SAUCE reader on any bytes, whole or as the tail of a larger file, and
// the text it makes of them: never a read outside the bytes, a picture end
// that lies inside the file, one line for each field (a field's bytes never
// start a line of their own), and an --info text with no control byte but
// its line ends (tests/support/output_check.h).
// Input: how the bytes are given (whole, or a tail of a file that is larger by
// the second byte's count of kilobytes), then the file's last bytes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "formats/sauce.h"
#include "tests/support/output_check.h"
#include "viewer/command_line.h"
#include "viewer/format_picture.h"

namespace {

// The lines DescribeSauce gives for the record: one a field.
size_t ExpectedLines(const formats::SauceInfo& info) {
  size_t n = info.problems.size();
  if (info.status == formats::SauceStatus::None) return n + 1;
  if (info.status != formats::SauceStatus::Found) return n;
  const formats::SauceRecord& s = info.record;
  // Title, Author, Group, Date, File size, Data type, Flags; the flags'
  // Colours, Letters and Aspect for the types they mean something to.
  return n + 7 + (s.data_type == 1) + 3 * s.HasPictureFlags() + !s.tinfo_s.empty() +
         s.comments.size();
}

const std::string& Path() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/zvsaucefuzzXXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp") + "/f.ans";
  }();
  return path;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool tail = data[0] & 1;
  const uint64_t extra = tail ? uint64_t{data[1]} * 1024 : 0;
  std::span<const uint8_t> bytes(data + 2, size - 2);
  const uint64_t file_size = bytes.size() + extra;
  const formats::SauceInfo info = formats::ReadSauce(bytes, file_size);
  if (info.content_end > file_size) abort();
  if (!tail && formats::DrawLength(bytes, info) > bytes.size()) abort();
  const std::string text = formats::DescribeSauce(info);
  if (text.empty()) abort();
  const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (lines != ExpectedLines(info) || text.back() != '\n')
    Fail("a field's bytes make lines of their own:\n" + text);

  if (tail) return 0;
  // The whole --info text of a file of these bytes.
  std::ofstream(Path(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::string out, errors;
  viewer::RunInfo({Path()}, out, errors);
  for (const std::string* s : {&out, &errors}) {
    const std::string stray = zvtest::StrayOutput(*s, zvtest::OutputKind::Text);
    if (!stray.empty()) Fail(stray);
  }
  // The name's line, the record's lines, and a picture format's own lines.
  const std::string format = viewer::FormatInfoLines(Path());
  const auto format_lines = static_cast<size_t>(std::count(format.begin(), format.end(), '\n'));
  if (static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) != lines + 1 + format_lines)
    Fail("the --info text has other lines than its fields:\n" + out);
  return 0;
}

// Building art files with SAUCE records for the viewer's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace viewertest {

struct RecordFields {
  std::string title = "Test Title", author = "An Author", group = "A Group";
  std::string date = "19960412";
  uint32_t file_size = 0;  // 0: the picture's own length
  uint8_t data_type = 1, file_type = 1;
  uint16_t width = 80, height = 25;
  uint8_t flags = 0;
  std::string font = "IBM VGA";
  std::vector<std::string> comments;
  int stated_comments = -1;  // -1: comments.size()
  bool comment_id = true;    // "COMNT" before the comment lines
};

inline void Field(std::string& out, const std::string& text, size_t len, char pad = ' ') {
  std::string f = text.substr(0, len);
  f.resize(len, pad);
  out += f;
}

inline void Le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The 128 bytes of a record.
inline std::string Record(const RecordFields& s, size_t picture_size) {
  std::string r = "SAUCE00";
  Field(r, s.title, 35);
  Field(r, s.author, 20);
  Field(r, s.group, 20);
  Field(r, s.date, 8);
  Le(r, s.file_size ? s.file_size : static_cast<uint32_t>(picture_size), 4);
  r += static_cast<char>(s.data_type);
  r += static_cast<char>(s.file_type);
  Le(r, s.width, 2);
  Le(r, s.height, 2);
  Le(r, 0, 4);
  r += static_cast<char>(s.stated_comments >= 0 ? s.stated_comments
                                                : static_cast<int>(s.comments.size()));
  r += static_cast<char>(s.flags);
  Field(r, s.font, 22, '\0');
  return r;
}

// picture, ^Z, the comment block (when there are comments), the record.
inline std::string WithSauce(const std::string& picture, const RecordFields& s = {}) {
  std::string out = picture + '\x1a';
  if (!s.comments.empty()) {
    if (s.comment_id) out += "COMNT";
    for (const std::string& c : s.comments) Field(out, c, 64);
  }
  return out + Record(s, picture.size());
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

}  // namespace viewertest

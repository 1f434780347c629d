/*
 * Reads archives other than zip through libarchive: Open makes a reader that accepts LHA, RAR,
 * RAR5, 7z, CAB and tar under any compression filter. ListPack walks every header into Header
 * records, and ReadEntry opens the file afresh, walks to the entry at a given ordinal and reads
 * its data in blocks. The ordinals are those of ListPack's order, so they hold only while the file
 * stays the same between the two calls. Both calls bound what an archive can make them hold, by
 * entry count or by bytes.
 */
#include "archive/other_formats.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>

namespace other_formats {

namespace {

// libarchive's reading block.
constexpr size_t kBlockBytes = 64 * 1024;

// Frees the reader on every return path of the functions below.
struct Closer {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, Closer>;

// libarchive's own message when it has a non-empty one, else the fallback.
std::string Reason(archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text && *text ? text : fallback;
}

// A reader of the formats taken here; the zip format stays with our own reader.
Reader Open(const std::string& path, std::string& error) {
  Reader a(archive_read_new());
  if (!a) {
    error = "out of memory";
    return nullptr;
  }
  archive_read_support_format_lha(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_cab(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_filter_all(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), kBlockBytes) != ARCHIVE_OK) {
    error = Reason(a.get(), "not an archive this program reads");
    return nullptr;
  }
  return a;
}

}  // namespace

// A case-insensitive ASCII suffix match: "SHOW.LZH" lowers ".LZH" to ".lzh" and matches; a name no
// longer than the extension, such as ".rar" alone, never matches.
bool HasPackExtension(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kExtensions = {".lzh", ".lha", ".rar", ".7z",
                                                                  ".cab", ".tar", ".tgz"};
  for (std::string_view ext : kExtensions) {
    if (name.size() <= ext.size()) continue;
    std::string_view tail = name.substr(name.size() - ext.size());
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i)
      same = (tail[i] >= 'A' && tail[i] <= 'Z' ? tail[i] - 'A' + 'a' : tail[i]) == ext[i];
    if (same) return true;
  }
  return false;
}

bool ListPack(const std::string& path, uint64_t max_entries, std::vector<Header>& out,
              std::string& error) {
  out.clear();
  Reader a = Open(path, error);
  if (!a) return false;
  archive_entry* e = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) return true;
    // Headers that come with only a warning are still listed.
    if (rc < ARCHIVE_WARN) {
      error = Reason(a.get(), "the archive's directory is damaged");
      return false;
    }
    // Checked before adding, so out holds at most max_entries, and one header more fails the whole
    // listing.
    if (out.size() >= max_entries) {
      error = "more than " + std::to_string(max_entries) + " entries; not read";
      return false;
    }
    Header h;
    const char* name = archive_entry_pathname_utf8(e);
    if (!name) name = archive_entry_pathname(e);
    h.name = name ? name : "";
    h.dir = archive_entry_filetype(e) == AE_IFDIR;
    // Hard-link entries are not marked regular.
    h.regular = archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e);
    h.encrypted = archive_entry_is_encrypted(e) != 0;
    // An unset, zero or negative size is recorded as 0.
    h.size = archive_entry_size_is_set(e) && archive_entry_size(e) > 0
                 ? static_cast<uint64_t>(archive_entry_size(e))
                 : 0;
    h.mtime = archive_entry_mtime(e);
    out.push_back(std::move(h));
  }
}

bool ReadEntry(const std::string& path, size_t ordinal, uint64_t max_bytes,
               std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  Reader a = Open(path, error);
  if (!a) return false;
  archive_entry* e = nullptr;
  // Every header counts toward the ordinal, directories included, in the same order ListPack saw
  // them.
  for (size_t i = 0;; ++i) {
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) {
      error = "the entry has gone from the archive";
      return false;
    }
    if (rc < ARCHIVE_WARN) {
      error = Reason(a.get(), "the archive is damaged");
      return false;
    }
    if (i == ordinal) break;
  }
  // A declared size over the limit is refused before any decompression; an undeclared one is
  // bounded while reading.
  if (archive_entry_size_is_set(e) && static_cast<uint64_t>(archive_entry_size(e)) > max_bytes) {
    error = std::to_string(archive_entry_size(e)) + " bytes; entries of more than " +
            std::to_string(max_bytes >> 20) + " MiB are not read";
    return false;
  }
  std::array<uint8_t, kBlockBytes> block;
  for (;;) {
    la_ssize_t n = archive_read_data(a.get(), block.data(), block.size());
    if (n == 0) return true;
    if (n < 0) {
      error = Reason(a.get(), "the compressed data is damaged");
      out.clear();
      return false;
    }
    // Checked before inserting, so out never grows past max_bytes; the message gives the limit in
    // whole MiB.
    if (out.size() + static_cast<size_t>(n) > max_bytes) {
      error = "decompresses to more than " + std::to_string(max_bytes >> 20) +
              " MiB (damaged, or a bomb); not read";
      out.clear();
      return false;
    }
    out.insert(out.end(), block.data(), block.data() + n);
  }
}

}  // namespace other_formats

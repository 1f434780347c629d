/*
 * Reads screen files whole, from standard input ("-"), from a member of a pack, or from a regular
 * file, and then takes the SAUCE record from the bytes read. Packs go by their extension: zip
 * names through the zip reader, any other pack through a pc::Volume from OpenPackVolume, both
 * under kMaxScreenFileBytes. ExpandPaths turns the command line into a list in which a pack's
 * members appear as "pack:member", which SplitMemberPath later splits back when the name is
 * loaded. Standard input is read once per process and kept, so every later reader gets the same
 * bytes. DescribePack builds the --info text with the pack's FILE_ID.DIZ first.
 */
#include "viewer/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "archive/codecs.h"
#include "archive/pack_volume.h"
#include "archive/zip.h"
#include "pc/cp437.h"
#include "pc/runtime.h"
#include "slideshow/showmodes.h"

using namespace slideshow;

namespace viewer {

namespace {

// The descriptor of a regular file opened for reading, closed at the end of scope.
class ReadFd {
 public:
  // Open can fail after ::open succeeded (fstat, a directory, a FIFO), leaving fd_ set; the
  // destructor still closes it then.
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // O_NONBLOCK: opening a FIFO without a writer must not wait; the type is
  // checked before the first read.
  bool Open(const std::string& path, uint64_t& size, std::string& error) {
    // O_CLOEXEC keeps the descriptor out of any program started later.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    // The type is taken from the open descriptor, so the file checked is the file that is read,
    // even if the name is replaced in between.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error = std::strerror(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      error = "a directory, not a screen file";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      error = "not a regular file (a FIFO, socket or device); not read";
      return false;
    }
    // The size as it stood at fstat; a file that shrinks before the read is reported by ReadAt.
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  // Reads n bytes from pos; false (with a message) on an error or a file
  // that became shorter. Messages name no path: the caller does.
  bool ReadAt(uint64_t pos, uint8_t* buf, size_t n, std::string& error) {
    size_t done = 0;
    while (done < n) {
      // pread reads at an offset without moving the file position and may return fewer bytes than
      // asked: asked for 100, it may give 60, and the next pass reads 40 from pos + 60. EINTR is
      // retried; 0 means the end came before n bytes.
      ssize_t got = ::pread(fd_, buf + done, n - done, static_cast<off_t>(pos + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = got < 0 ? std::strerror(errno) : "the file became shorter while read";
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// ASCII letters only, so the bytes of a UTF-8 name above 127 are left as they are; names are
// compared through this in any case.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Compared to a whole uppercased name, so "file_id.diz" matches but "docs/FILE_ID.DIZ" does not.
constexpr std::string_view kDiz = "FILE_ID.DIZ";

// The files of a pack of another format than zip, below a folder of it, with
// their sizes, in the order of their paths' bytes.
void VolumeFiles(pc::Volume& v, const std::string& folder,
                 std::vector<std::pair<std::string, uint64_t>>& out) {
  std::vector<pc::VolumeEntry> entries;
  // A folder that cannot be listed adds no files and no message.
  if (!v.List(folder, entries)) return;
  for (const pc::VolumeEntry& e : entries) {
    const std::string path = folder.empty() ? e.name : folder + "/" + e.name;
    if (e.dir)
      VolumeFiles(v, path, out);
    else
      out.emplace_back(path, e.size);
  }
  // Each level sorts all of out so far; the outermost call's sort leaves the whole list ordered by
  // path bytes, the size deciding only between equal paths.
  std::sort(out.begin(), out.end());
}

// The pack is opened again for each member read. The size is checked in the listing before reading
// and again after, since the bytes read need not match the listed size; bytes are then cleared so
// no refused member is left in them.
bool LoadVolumeMember(const std::string& pack, const std::string& name, std::vector<uint8_t>& bytes,
                      std::string& error) {
  std::unique_ptr<pc::Volume> v = archive::OpenPackVolume(pack, error);
  if (!v) return false;
  pc::VolumeEntry e;
  if (!v->Stat(name, e) || e.dir) {
    error = "no member of that name in the archive";
    return false;
  }
  if (e.size > kMaxScreenFileBytes) {
    // The limit shifted right by 20 is whole MiB: 16u << 20 gives "16 MiB".
    error = std::to_string(e.size) + " bytes; members of more than " +
            std::to_string(kMaxScreenFileBytes >> 20) + " MiB are not read";
    return false;
  }
  if (!v->Read(name, bytes, error)) return false;
  if (bytes.size() > kMaxScreenFileBytes) {
    bytes.clear();
    error = "more than " + std::to_string(kMaxScreenFileBytes >> 20) + " MiB; not read";
    return false;
  }
  return true;
}

bool LoadMember(const std::string& pack, const std::string& name, std::vector<uint8_t>& bytes,
                std::string& error) {
  // The extension picks the reader; the zip reader is handed the same limit so both readers refuse
  // the same sizes.
  if (!archive::HasZipExtension(pack)) return LoadVolumeMember(pack, name, bytes, error);
  archive::ZipArchive zip;
  if (!archive::OpenZip(pack, zip, error)) return false;
  const archive::ZipMember* m = archive::FindMember(zip, name);
  if (m == nullptr) {
    error = "no member of that name in the archive";
    return false;
  }
  return archive::ReadMember(zip, *m, kMaxScreenFileBytes, bytes, error);
}

bool IsDiz(const std::string& name) {
  return Upper(name) == kDiz;
}

// A description's code page 437 text as UTF-8 lines, up to its end mark.
std::string DizText(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    if (b == 0x1A) break;
    if (b == '\r') continue;
    if (b == '\n') {
      out += '\n';
    } else {
      pc::AppendUtf8(out, pc::kCp437Glyph[b]);
    }
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

// The pack's screen members in the order of their names' bytes, its
// description first.
void ExpandPack(const std::string& pack, std::vector<std::string>& out,
                std::vector<std::string>& errors) {
  std::string error;
  std::vector<std::string> names;
  if (archive::HasZipExtension(pack)) {
    archive::ZipArchive zip;
    if (!archive::OpenZip(pack, zip, error)) {
      errors.push_back(pc::Printable(pack) + ": " + error);
      return;
    }
    for (const archive::ZipMember& m : zip.members) {
      // With no '/', rfind gives npos and npos + 1 wraps to 0, so base is the whole name.
      const std::string base = m.name.substr(m.name.rfind('/') + 1);
      // Directories are left out; the description is kept although its extension is no screen
      // extension.
      if (!m.is_dir && (IsDiz(m.name) || HasScreenExtension(base))) names.push_back(m.name);
    }
  } else {
    std::unique_ptr<pc::Volume> v = archive::OpenPackVolume(pack, error);
    if (!v) {
      errors.push_back(pc::Printable(pack) + ": " + error);
      return;
    }
    std::vector<std::pair<std::string, uint64_t>> files;
    VolumeFiles(*v, "", files);
    for (const auto& [name, size] : files)
      if (IsDiz(name) || HasScreenExtension(name.substr(name.rfind('/') + 1)))
        names.push_back(name);
  }
  // Descriptions sort before every other name; names of the same kind sort by their bytes.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return IsDiz(a) != IsDiz(b) ? IsDiz(a) : a < b;
  });
  for (const std::string& n : names) out.push_back(pack + ":" + n);
}

}  // namespace

// Any path lstat finds, a dangling symbolic link included, is taken as itself. Otherwise each ':'
// or '/' is tried from the left and the first prefix that is a pack wins: "art/pack.zip/dir/a.ans"
// fails at "art", then gives pack "art/pack.zip" and member "dir/a.ans".
bool SplitMemberPath(const std::string& path, std::string& pack, std::string& member) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return false;  // a real path means itself
  for (size_t sep = path.find_first_of(":/"); sep != std::string::npos;
       sep = path.find_first_of(":/", sep + 1)) {
    if (!IsPack(path.substr(0, sep))) continue;
    pack = path.substr(0, sep);
    member = path.substr(sep + 1);
    return true;
  }
  return false;
}

bool IsZipPack(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular zip file counts.
  return archive::HasZipExtension(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPack(const std::string& path) {
  struct stat st {};
  // The name must be claimed by the pack reader and the path must be a regular file.
  return archive::ClaimsPack(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// --info of a pack of another format: its description, then a line per file.
bool DescribeVolume(const std::string& path, std::string& text, std::string& error) {
  // Only the first description in path order is shown; its member is read through
  // LoadVolumeMember, which opens the pack once more.
  std::unique_ptr<pc::Volume> v = archive::OpenPackVolume(path, error);
  if (!v) return false;
  std::vector<std::pair<std::string, uint64_t>> files;
  VolumeFiles(*v, "", files);
  text = pc::Printable(path) + ": a pack of " + std::to_string(files.size()) + " files\n";
  for (const auto& [name, size] : files) {
    if (!IsDiz(name)) continue;
    std::vector<uint8_t> bytes;
    std::string why;
    if (LoadVolumeMember(path, name, bytes, why)) {
      text += pc::Printable(name) + ":\n" + DizText(bytes);
    } else {
      text += pc::Printable(name) + ": " + why + "\n";
    }
    break;
  }
  for (const auto& [name, size] : files) {
    char line[24];
    // Sizes are right-aligned in ten columns; the 24-byte buffer holds the 20 digits of any 64-bit
    // value.
    std::snprintf(line, sizeof line, "%10llu", static_cast<unsigned long long>(size));
    text += std::string(line) + "  " + pc::Printable(name) + "\n";
  }
  return true;
}

}  // namespace

bool DescribePack(const std::string& path, std::string& text, std::string& error) {
  // Zip members are listed in the archive's own order, unsorted, unlike the other formats.
  if (!archive::HasZipExtension(path)) return DescribeVolume(path, text, error);
  archive::ZipArchive zip;
  if (!archive::OpenZip(path, zip, error)) return false;
  text = pc::Printable(path) + ": a zip archive of " + std::to_string(zip.members.size()) +
         " members\n";
  for (const archive::ZipMember& m : zip.members) {
    if (!IsDiz(m.name)) continue;
    std::vector<uint8_t> bytes;
    std::string why;
    if (archive::ReadMember(zip, m, kMaxScreenFileBytes, bytes, why)) {
      text += pc::Printable(m.name) + ":\n" + DizText(bytes);
    } else {
      text += pc::Printable(m.name) + ": " + why + "\n";
    }
    break;
  }
  for (const archive::ZipMember& m : zip.members) {
    char size[24];
    std::snprintf(size, sizeof size, "%10llu", static_cast<unsigned long long>(m.size));
    std::string method = archive::MethodName(m.method);
    // Method names are padded to ten columns so the names line up; longer ones are not cut.
    method.resize(std::max<size_t>(method.size(), 10), ' ');
    text += std::string(size) + "  " + method + "  " + pc::Printable(m.name) +
            (m.is_dir ? "/" : "") + (m.refusal.empty() ? "" : "  (" + m.refusal + ")") + "\n";
  }
  return true;
}

bool ReadStandardInput(std::vector<uint8_t>& out, std::string& error) {
  struct Copy {
    std::vector<uint8_t> bytes;
    std::string error;
  };
  // Read at the first call, by whichever thread comes first.
  static const Copy copy = [] {
    Copy c;
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
      const size_t at = c.bytes.size();
      // The buffer grows by a 64 KiB chunk, read writes into its tail, and the size is cut back to
      // what was read; on EINTR it is restored and the read retried.
      c.bytes.resize(at + kChunk);
      const ssize_t n = ::read(0, c.bytes.data() + at, kChunk);
      if (n < 0 && errno == EINTR) {
        c.bytes.resize(at);
        continue;
      }
      c.bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0) {
        c.error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      // The check comes after each chunk: at 16 MiB, reading stops once more than 16 MiB have
      // come, so at most one chunk beyond the limit is held.
      if (c.bytes.size() > kMaxScreenFileBytes) {
        c.error = "more than " + std::to_string(kMaxScreenFileBytes >> 20) +
                  " MiB; screen files of more than that are not shown";
        break;
      }
    }
    // On any error no bytes are kept, so every later call sees the error and empty bytes.
    if (!c.error.empty()) c.bytes.clear();
    c.bytes.shrink_to_fit();
    return c;
  }();
  error = copy.error;
  out = copy.bytes;
  return copy.error.empty();
}

// Standard input first, then a pack member name, then a plain file.
bool LoadScreenFile(const std::string& path, ScreenFile& file, std::string& error) {
  if (path == kStandardInput) {
    if (!ReadStandardInput(file.bytes, error)) return false;
    file.path = path;
    file.sauce = formats::ReadSauce(file.bytes);
    return true;
  }
  std::string pack, member;
  if (SplitMemberPath(path, pack, member)) {
    if (!LoadMember(pack, member, file.bytes, error)) return false;
    file.path = path;
    file.sauce = formats::ReadSauce(file.bytes);
    return true;
  }
  ReadFd fd;
  uint64_t size = 0;
  if (!fd.Open(path, size, error)) return false;
  // The size comes from fstat, so a file over the limit is refused before its buffer is allocated.
  if (size > kMaxScreenFileBytes) {
    error = std::to_string(size) + " bytes; screen files of more than " +
            std::to_string(kMaxScreenFileBytes >> 20) + " MiB are not shown";
    return false;
  }
  file.path = path;
  file.bytes.resize(static_cast<size_t>(size));
  if (!fd.ReadAt(0, file.bytes.data(), file.bytes.size(), error)) return false;
  file.sauce = formats::ReadSauce(file.bytes);
  return true;
}

bool ReadSauceFile(const std::string& path, formats::SauceInfo& sauce, std::string& error) {
  if (path == kStandardInput) {
    std::vector<uint8_t> bytes;
    if (!ReadStandardInput(bytes, error)) return false;
    sauce = formats::ReadSauce(bytes);
    return true;
  }
  std::string pack, member;
  if (SplitMemberPath(path, pack, member)) {
    std::vector<uint8_t> bytes;
    if (!LoadMember(pack, member, bytes, error)) return false;
    sauce = formats::ReadSauce(bytes);
    return true;
  }
  ReadFd fd;
  uint64_t size = 0;
  if (!fd.Open(path, size, error)) return false;
  // Only the last min(size, kSauceTailMax) bytes of a plain file are read, and ReadSauce is given
  // the whole size so the record's positions refer to the whole file; tail.size() never exceeds
  // size, so the offset cannot wrap.
  std::vector<uint8_t> tail(static_cast<size_t>(std::min<uint64_t>(size, formats::kSauceTailMax)));
  if (!fd.ReadAt(size - tail.size(), tail.data(), tail.size(), error)) return false;
  sauce = formats::ReadSauce(tail, size);
  return true;
}

bool HasScreenExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A name that is only an extension, such as ".ans", is refused, as is one with no dot.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = Upper(name.substr(dot));
  // Whole extensions only: each one in the list is followed by '~' or the end.
  const size_t at = kScreenExtList.find(ext);
  if (at == std::string_view::npos) return false;
  // The character after the match rules out an extension that only begins a longer one in the
  // list.
  const size_t after = at + ext.size();
  return after == kScreenExtList.size() || kScreenExtList[after] == '~';
}

// A pack expands to its members; a path that is not a directory, including one that does not exist
// or whose type cannot be read, passes as itself; a directory gives its regular screen files,
// sorted by name bytes, without descending into subdirectories.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& args,
                                     std::vector<std::string>& errors) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    std::error_code ec;
    if (IsPack(arg)) {
      ExpandPack(arg, out, errors);
      continue;
    }
    if (!fs::is_directory(arg, ec)) {
      out.push_back(arg);
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      const std::string name = it->path().filename().string();
      // is_regular_file follows symbolic links, so a link to a screen file is listed.
      if (it->is_regular_file(type_ec) && HasScreenExtension(name)) names.push_back(name);
    }
    // An error while listing drops the names gathered so far from that directory.
    if (ec) {
      errors.push_back(pc::Printable(arg) + ": " + ec.message());  // the only message with its path
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out.push_back((fs::path(arg) / n).string());
  }
  return out;
}

}  // namespace viewer

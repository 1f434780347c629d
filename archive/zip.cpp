/*
 * Reads a zip archive from a file or from memory. OpenZip or OpenZipBytes finds the end record,
 * reads the central directory into ZipMember records, and ReadMember later fetches one member
 * through its local header, decodes it and checks its CRC-32. Only the directory is kept: each
 * read reopens the file by path, or copies from the held bytes when no path is set. Offsets are
 * corrected once at open for bytes put before the archive, and data_end bounds every later read.
 * Members that must not be read stay listed with a refusal message.
 */
#include "archive/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "archive/codecs.h"
#include "pc/cp437.h"

namespace archive {

namespace {

// Record signatures and sizes, from PKWARE's format notes.
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kLocalSig = 0x04034b50;
// Fixed parts of each record; names, extra fields and comments follow them.
constexpr size_t kEndBytes = 22;
constexpr size_t kZip64LocatorBytes = 20;
constexpr size_t kZip64EndBytes = 56;
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kMaxComment = 65535;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kUnicodePathExtra = 0x7075;  // Info-ZIP's UTF-8 name
constexpr uint16_t kFlagEncrypted = 1u << 0;
constexpr uint16_t kFlagStrongEncryption = 1u << 6;
constexpr uint16_t kFlagUtf8 = 1u << 11;
constexpr int kHostUnix = 3;

const char* const kNotZip = "not a zip archive (no end of central directory record)";
const char* const kDamagedDir = "the zip archive's directory is damaged";

// All fields are little-endian; callers keep at + width inside the span.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
uint64_t Get64(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint64_t>(Get32(b, at)) | static_cast<uint64_t>(Get32(b, at + 4)) << 32;
}

// n bytes from pos of the archive (already checked to lie inside it).
bool ReadAt(const ZipArchive& zip, uint64_t pos, size_t n, std::vector<uint8_t>& out,
            std::string& error) {
  out.resize(n);
  // An empty path means the archive came through OpenZipBytes and lives in bytes.
  if (zip.path.empty()) {
    std::copy_n(zip.bytes.begin() + static_cast<ptrdiff_t>(pos), n, out.begin());
    return true;
  }
  // The file is opened per call, so no descriptor is held between reads.
  const int fd = ::open(zip.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < n) {
    // Short reads are continued and EINTR retried; a read of 0 means the file shrank since its
    // size was taken.
    const ssize_t got = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(pos + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? std::strerror(errno) : "the file became shorter while read";
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return true;
}

struct DirectoryPlace {
  uint64_t entries = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
  // For a zip64 archive this is the zip64 end record's offset, the point the directory must end
  // by.
  uint64_t end_record = 0;  // where the records after the directory start
};

// The end of central directory record, searched backwards over the comment,
// and its zip64 form when the locator is there.
bool FindDirectory(const ZipArchive& zip, DirectoryPlace& place, std::string& error) {
  if (zip.size < kEndBytes) {
    error = kNotZip;
    return false;
  }
  // Large enough for the biggest comment plus a zip64 locator before the end record; a 100-byte
  // file is read whole.
  const uint64_t tail_size =
      std::min<uint64_t>(zip.size, kEndBytes + kMaxComment + kZip64LocatorBytes);
  std::vector<uint8_t> tail;
  if (!ReadAt(zip, zip.size - tail_size, static_cast<size_t>(tail_size), tail, error)) return false;
  // Starts at the last place a 22-byte record fits and searches backwards, so the signature
  // nearest the end wins.
  size_t at = tail.size() - kEndBytes + 1;
  bool found = false;
  while (at-- > 0) {
    // A signature is taken only if its record plus its stated comment length fit in the tail.
    if (Get32(tail, at) == kEndSig && at + kEndBytes + Get16(tail, at + 20) <= tail.size()) {
      found = true;
      break;
    }
  }
  if (!found) {
    error = kNotZip;
    return false;
  }
  // Offsets 4 and 6 hold this disk's number and the directory's disk; any nonzero means a split
  // archive.
  if (Get16(tail, at + 4) != 0 || Get16(tail, at + 6) != 0) {
    error = "a part of a split archive; not read";
    return false;
  }
  place.entries = Get16(tail, at + 10);
  place.size = Get32(tail, at + 12);
  place.offset = Get32(tail, at + 16);
  place.end_record = zip.size - tail_size + at;
  // The zip64 locator, when present, sits right before the end record and holds the zip64 record's
  // offset at byte 8.
  if (at >= kZip64LocatorBytes && Get32(tail, at - kZip64LocatorBytes) == kZip64LocatorSig) {
    const uint64_t z64 = Get64(tail, at - kZip64LocatorBytes + 8);
    const uint64_t locator = place.end_record - kZip64LocatorBytes;
    // The 56-byte zip64 record must end at or before the locator: a locator at 1000 with z64 at
    // 950 leaves 50 bytes and is refused.
    if (z64 > locator || locator - z64 < kZip64EndBytes) {
      error = kDamagedDir;
      return false;
    }
    std::vector<uint8_t> rec;
    if (!ReadAt(zip, z64, kZip64EndBytes, rec, error)) return false;
    if (Get32(rec, 0) != kZip64EndSig) {
      error = kDamagedDir;
      return false;
    }
    // The 64-bit counts replace the 16- and 32-bit ones read above.
    place.entries = Get64(rec, 32);
    place.size = Get64(rec, 40);
    place.offset = Get64(rec, 48);
    place.end_record = z64;
  }
  return true;
}

// A name in code page 437 as UTF-8: bytes from 128 up become their glyphs.
std::string Cp437Name(std::span<const uint8_t> raw) {
  std::string out;
  for (uint8_t b : raw) {
    if (b < 128) {
      out += static_cast<char>(b);
    } else {
      pc::AppendUtf8(out, pc::kCp437Glyph[b]);
    }
  }
  return out;
}

}  // namespace

std::string InsideName(std::string name, bool& is_dir) {
  // Backslashes count as separators, and a trailing slash marks a folder.
  std::replace(name.begin(), name.end(), '\\', '/');
  is_dir = !name.empty() && name.back() == '/';
  // Absolute names and drive letters give an empty result, which callers take as refused.
  if (name.empty() || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) return {};
  std::string out;
  size_t start = 0;
  // Empty and "." parts are dropped: "a\.\b//c/" becomes "a/b/c" with is_dir set; "./" gives an
  // empty result too.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('\0') != std::string::npos) return {};
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

namespace {

struct Extras {
  uint64_t size = 0, packed = 0, offset = 0;
  std::string unicode_name;
};

// The zip64 sizes (each present only where the header holds all ones, in
// this order) and Info-ZIP's UTF-8 name when it still matches the header's.
bool ReadExtras(std::span<const uint8_t> extra, std::span<const uint8_t> raw_name, bool want_size,
                bool want_packed, bool want_offset, Extras& x) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint16_t id = Get16(extra, at);
    const size_t len = Get16(extra, at + 2);
    at += 4;
    if (len > extra.size() - at) return true;  // a short last field: ignored, as tools do
    std::span<const uint8_t> field = extra.subspan(at, len);
    // Values are taken in the order size, packed, offset, only those wanted: with only the offset
    // at all ones, the field's first 8 bytes are the offset.
    if (id == kZip64Extra) {
      size_t f = 0;
      auto take = [&](bool want, uint64_t& v) {
        if (!want) return true;
        if (f + 8 > field.size()) return false;
        v = Get64(field, f);
        f += 8;
        return true;
      };
      if (!take(want_size, x.size) || !take(want_packed, x.packed) || !take(want_offset, x.offset))
        return false;
      // A second zip64 field is then read for nothing.
      want_size = want_packed = want_offset = false;
    } else if (id == kUnicodePathExtra && len >= 5 && field[0] == 1 &&
               Get32(field, 1) == crc32(0, raw_name.data(), static_cast<uInt>(raw_name.size()))) {
      x.unicode_name.assign(field.begin() + 5, field.end());
    }
    at += len;
  }
  // Fails when a size the header marked as all ones never came from a zip64 field.
  return !want_size && !want_packed && !want_offset;
}

bool ReadEntries(ZipArchive& zip, const DirectoryPlace& place, std::span<const uint8_t> dir,
                 std::string& error) {
  zip.members.reserve(static_cast<size_t>(place.entries));
  size_t at = 0;
  for (uint64_t i = 0; i < place.entries; ++i) {
    // at never passes dir.size(), since every advance below was checked to fit first.
    if (dir.size() - at < kCentralBytes || Get32(dir, at) != kCentralSig) {
      error = kDamagedDir;
      return false;
    }
    // Central record layout: flags at 8, method 10, DOS time 12, CRC 16, sizes 20 and 24, lengths
    // 28 to 32, external attributes 38, local offset 42.
    const size_t name_len = Get16(dir, at + 28);
    const size_t extra_len = Get16(dir, at + 30);
    const size_t comment_len = Get16(dir, at + 32);
    // The name, extra field and comment together must fit in what is left of the directory.
    if (dir.size() - at - kCentralBytes < name_len + extra_len + comment_len) {
      error = kDamagedDir;
      return false;
    }
    ZipMember m;
    m.flags = Get16(dir, at + 8);
    m.method = Get16(dir, at + 10);
    m.crc32 = Get32(dir, at + 16);
    m.dos_time = Get32(dir, at + 12);
    m.packed_size = Get32(dir, at + 20);
    m.size = Get32(dir, at + 24);
    m.local_offset = Get32(dir, at + 42);
    const std::span<const uint8_t> raw = dir.subspan(at + kCentralBytes, name_len);
    Extras x;
    const bool z_size = m.size == 0xFFFFFFFF, z_packed = m.packed_size == 0xFFFFFFFF,
               z_offset = m.local_offset == 0xFFFFFFFF;
    if (!ReadExtras(dir.subspan(at + kCentralBytes + name_len, extra_len), raw, z_size, z_packed,
                    z_offset, x)) {
      error = kDamagedDir;
      return false;
    }
    if (z_size) m.size = x.size;
    if (z_packed) m.packed_size = x.packed;
    if (z_offset) m.local_offset = x.offset;
    std::string name;
    // Name source by preference: the checked UTF-8 extra, then raw bytes when flag bit 11 says
    // UTF-8, else code page 437.
    if (!x.unicode_name.empty()) {
      name = x.unicode_name;
    } else if ((m.flags & kFlagUtf8) != 0) {
      name.assign(raw.begin(), raw.end());
    } else {
      name = Cp437Name(raw);
    }
    m.name = InsideName(name, m.is_dir);
    // The high 16 bits of the external attributes hold the Unix mode, read only when byte 5 names
    // a Unix host.
    const uint32_t unix_mode = Get32(dir, at + 38) >> 16;
    // The unnormalised name is kept so the member can still be listed with its refusal; only the
    // first refusal that applies is recorded.
    if (m.name.empty()) {
      m.name = name;
      m.refusal = "a name that leaves the archive (absolute, or with \"..\"); not read";
    } else if ((m.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) {
      m.refusal = "encrypted; not read";
    } else if (dir[at + 5] == kHostUnix && (unix_mode & S_IFMT) == S_IFLNK) {
      m.refusal = "a symbolic link; not followed";
    }
    zip.members.push_back(std::move(m));
    at += kCentralBytes + name_len + extra_len + comment_len;
  }
  return true;
}

bool Open(ZipArchive& zip, std::string& error) {
  DirectoryPlace place;
  if (!FindDirectory(zip, place, error)) return false;
  if (place.entries > kMaxMembers) {
    error = "the zip archive's directory claims " + std::to_string(place.entries) +
            " members; more than " + std::to_string(kMaxMembers) + " are not read";
    return false;
  }
  if (place.size > kMaxDirectoryBytes) {
    error = "the zip archive's directory claims " + std::to_string(place.size) +
            " bytes; more than " + std::to_string(kMaxDirectoryBytes >> 20) + " MiB are not read";
    return false;
  }
  // Each central record takes at least 46 bytes, and the directory must end by end_record.
  if (place.size < place.entries * kCentralBytes || place.size > place.end_record) {
    error = kDamagedDir;
    return false;
  }
  // Bytes put before the archive (a self-extractor's code) shift every offset.
  const uint64_t where = place.end_record - place.size;
  if (place.offset > where) {
    error = kDamagedDir;
    return false;
  }
  // With a 1000-byte stub before the archive, a directory recorded at 5000 but found at 6000 gives
  // a shift of 1000 added to every local offset.
  const uint64_t shift = where - place.offset;
  std::vector<uint8_t> dir;
  if (!ReadAt(zip, where, static_cast<size_t>(place.size), dir, error)) return false;
  if (!ReadEntries(zip, place, dir, error)) return false;
  for (ZipMember& m : zip.members) m.local_offset += shift;
  // Member data must lie before the directory.
  zip.data_end = where;
  return true;
}

bool Decode(const ZipMember& m, std::span<const uint8_t> in, std::span<uint8_t> out,
            std::string& error) {
  switch (m.method) {
    case 0:
      // Stored data must be exactly the recorded size.
      if (in.size() != out.size()) {
        error = in.size() < out.size() ? kEndsEarly : kGoesOn;
        return false;
      }
      std::copy(in.begin(), in.end(), out.begin());
      return true;
    case 1:
      return Unshrink(in, out, error);
    case 2:
    case 3:
    case 4:
    case 5:
      // Methods 2 to 5 are Reduce with factors 1 to 4.
      return Unreduce(in, m.method - 1, out, error);
    case 6:
      return Explode(in, m.flags, out, error);
    case 8:
      return Inflate(in, out, error);
    case 9:
      return Inflate64(in, out, error);
    case 12:
      return Bunzip2(in, out, error);
    case 14:
      return UnLzma(in, m.flags, out, error);
    default:
      error = "compressed with " + MethodName(m.method) + ", which is not supported";
      return false;
  }
}

}  // namespace

bool OpenZip(const std::string& path, ZipArchive& zip, std::string& error) {
  zip = ZipArchive{};
  zip.path = path;
  // The file is only checked and measured here; later reads reopen it by path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  // errno is saved before close can change it.
  const int err = errno;
  ::close(fd);
  if (!ok) {
    error = std::strerror(err);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file; not read";
    return false;
  }
  zip.size = static_cast<uint64_t>(st.st_size);
  return Open(zip, error);
}

bool OpenZipBytes(std::vector<uint8_t> bytes, ZipArchive& zip, std::string& error) {
  zip = ZipArchive{};
  // path stays empty, which sends ReadAt to the held bytes.
  zip.size = bytes.size();
  zip.bytes = std::move(bytes);
  return Open(zip, error);
}

const ZipMember* FindMember(const ZipArchive& zip, std::string_view name) {
  // An exact match is preferred; otherwise the first name equal up to ASCII case in directory
  // order.
  for (const ZipMember& m : zip.members)
    if (m.name == name) return &m;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const ZipMember& m : zip.members)
    if (std::equal(m.name.begin(), m.name.end(), name.begin(), name.end(),
                   [&](char a, char b) { return lower(a) == lower(b); }))
      return &m;
  return nullptr;
}

bool ReadMember(const ZipArchive& zip, const ZipMember& m, uint64_t max_bytes,
                std::vector<uint8_t>& out, std::string& error) {
  // Checks run cheapest first: refusal, folder, size limits, bounds, local header, data bounds,
  // decoding, then CRC.
  out.clear();
  if (!m.refusal.empty()) {
    error = m.refusal;
    return false;
  }
  if (m.is_dir) {
    error = "a folder of the archive, not a file";
    return false;
  }
  if (m.size > max_bytes) {
    error = std::to_string(m.size) + " bytes; members of more than " +
            std::to_string(max_bytes >> 20) + " MiB are not read";
    return false;
  }
  // No method of the period grows data past twice its size.
  if (m.packed_size > 2 * max_bytes + 65536) {
    error = std::to_string(m.packed_size) + " compressed bytes for " + std::to_string(m.size) +
            "; not read";
    return false;
  }
  // The 30-byte local header must fit before data_end.
  if (m.local_offset > zip.data_end || zip.data_end - m.local_offset < kLocalBytes) {
    error = "its data lies outside the archive; damaged";
    return false;
  }
  std::vector<uint8_t> local;
  if (!ReadAt(zip, m.local_offset, kLocalBytes, local, error)) return false;
  if (Get32(local, 0) != kLocalSig) {
    error = "its local header is missing; damaged";
    return false;
  }
  // Data starts after the local header's own name and extra lengths, which may differ from the
  // central directory's.
  const uint64_t start = m.local_offset + kLocalBytes + Get16(local, 26) + Get16(local, 28);
  if (start > zip.data_end || zip.data_end - start < m.packed_size) {
    error = "its data lies outside the archive; damaged";
    return false;
  }
  std::vector<uint8_t> packed;
  if (!ReadAt(zip, start, static_cast<size_t>(m.packed_size), packed, error)) return false;
  // The decoders fill exactly the recorded size, reporting data that ends early or goes on.
  out.resize(static_cast<size_t>(m.size));
  if (!Decode(m, packed, out, error)) {
    out.clear();
    return false;
  }
  // The output is cleared on a CRC mismatch, so a caller never keeps unverified bytes.
  const uint32_t crc =
      static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), out.data(), static_cast<uInt>(out.size())));
  if (crc != m.crc32) {
    out.clear();
    char msg[96];
    std::snprintf(msg, sizeof msg, "fails its CRC-32 check (recorded %08x, found %08x); not shown",
                  m.crc32, crc);
    error = msg;
    return false;
  }
  return true;
}

bool HasZipExtension(std::string_view name) {
  // Compares the last four characters to ".zip" ignoring ASCII case: "GAME.ZIP" matches, "a.zi"
  // does not.
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".zip";
}

}  // namespace archive

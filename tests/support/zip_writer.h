// Zip archives made in a test: stored or deflated members (through zlib),
// with any recorded field overridden to forge a damaged or hostile archive,
// and a zip64 end record claiming any member count.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zvtest {

struct ZipEntrySpec {
  std::string name;
  std::string data;     // the member's bytes before compression
  uint16_t method = 0;  // 0 stored, 8 deflated here; any other number is recorded as is
  uint16_t flags = 0;
  std::optional<uint32_t> crc;        // recorded instead of the real one
  std::optional<uint32_t> size;       // recorded instead of the real one
  std::optional<std::string> packed;  // the data as stored, instead of compressing `data`
  uint32_t unix_mode = 0;             // recorded with host Unix when not 0
};

inline ZipEntrySpec Entry(std::string name, std::string data, uint16_t method = 0) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

inline std::string Deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// n zero bytes deflated, made in pieces so the zeros are never all in memory.
inline std::string DeflatedZeros(size_t n) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  static const Bytef kZeros[65536] = {};
  std::string out;
  Bytef buf[65536];
  for (;;) {
    const size_t piece = n < sizeof kZeros ? n : sizeof kZeros;
    n -= piece;
    z.next_in = const_cast<Bytef*>(kZeros);
    z.avail_in = static_cast<uInt>(piece);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      z.next_out = buf;
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline void Put64(std::string& s, uint64_t v) {
  Put32(s, static_cast<uint32_t>(v));
  Put32(s, static_cast<uint32_t>(v >> 32));
}

// The archive's bytes. claim_entries: a zip64 end record saying that many members.
inline std::string MakeZip(const std::vector<ZipEntrySpec>& entries,
                           std::optional<uint64_t> claim_entries = {}) {
  std::string out, dir;
  for (const ZipEntrySpec& e : entries) {
    const std::string packed = e.packed ? *e.packed : e.method == 8 ? Deflated(e.data) : e.data;
    const uint32_t crc = e.crc.value_or(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    const uint32_t size = e.size.value_or(static_cast<uint32_t>(e.data.size()));
    const uint32_t offset = static_cast<uint32_t>(out.size());
    std::string common;
    Put16(common, e.flags);
    Put16(common, e.method);
    Put32(common, 0);  // time and date
    Put32(common, crc);
    Put32(common, static_cast<uint32_t>(packed.size()));
    Put32(common, size);
    Put16(common, static_cast<uint32_t>(e.name.size()));
    Put16(common, 0);  // extra
    Put32(out, 0x04034b50);
    Put16(out, 20);
    out += common + e.name + packed;
    Put32(dir, 0x02014b50);
    Put16(dir, e.unix_mode != 0 ? 0x0314 : 20);
    Put16(dir, 20);
    dir += common;
    Put16(dir, 0);  // comment
    Put32(dir, 0);  // disk, internal attributes
    Put32(dir, e.unix_mode << 16);
    Put32(dir, offset);
    dir += e.name;
  }
  const uint64_t dir_at = out.size();
  out += dir;
  if (claim_entries) {
    const uint64_t z64_at = out.size();
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, *claim_entries);
    Put64(out, *claim_entries);
    Put64(out, dir.size());
    Put64(out, dir_at);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, z64_at);
    Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put32(out, 0);
  const uint32_t n = claim_entries ? 0xFFFF : static_cast<uint32_t>(entries.size());
  Put16(out, n);
  Put16(out, n);
  Put32(out, static_cast<uint32_t>(dir.size()));
  Put32(out, static_cast<uint32_t>(dir_at));
  Put16(out, 0);
  return out;
}

}  // namespace zvtest

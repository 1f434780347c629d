// The methods a system library reads: deflate (zlib), bzip2 (libbz2) and
// LZMA (liblzma), each run once over the whole member into its recorded size.
#include "archive/codecs.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <climits>

namespace archive {

bool Inflate(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    error = "out of memory";
    return false;
  }
  // Members are bounded far below 4 GiB, so one call's counts hold them.
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  bool goes_on = false;
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    // Full: see whether the stream ends here or would go on.
    uint8_t probe = 0;
    z.next_out = &probe;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
    goes_on = z.avail_out == 0;
  }
  inflateEnd(&z);
  if (goes_on) {
    error = kGoesOn;
  } else if (rc == Z_STREAM_END) {
    if (z.total_out == out.size()) return true;
    error = kEndsEarly;
  } else {
    error = rc == Z_BUF_ERROR ? kEndsEarly : kDamaged;
  }
  return false;
}

bool Bunzip2(std::span<const uint8_t> in, std::span<uint8_t> out, std::string& error) {
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) {
    error = "out of memory";
    return false;
  }
  b.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  b.avail_in = static_cast<unsigned>(in.size());
  b.next_out = reinterpret_cast<char*>(out.data());
  b.avail_out = static_cast<unsigned>(out.size());
  int rc = BZ_OK;
  while ((rc = BZ2_bzDecompress(&b)) == BZ_OK) {
    if (b.avail_out == 0) {
      char probe = 0;
      b.next_out = &probe;
      b.avail_out = 1;
      rc = BZ2_bzDecompress(&b);
      if (rc == BZ_OK && b.avail_out == 0) rc = BZ_OUTBUFF_FULL;
      break;
    }
    if (b.avail_in == 0) break;
  }
  const uint64_t total = (uint64_t{b.total_out_hi32} << 32) | b.total_out_lo32;
  BZ2_bzDecompressEnd(&b);
  if (rc == BZ_STREAM_END && total == out.size()) return true;
  if (rc == BZ_OUTBUFF_FULL || (rc == BZ_STREAM_END && total > out.size())) {
    error = kGoesOn;
  } else if (rc == BZ_OK || rc == BZ_STREAM_END) {
    error = kEndsEarly;
  } else {
    error = kDamaged;
  }
  return false;
}

bool UnLzma(std::span<const uint8_t> in, uint16_t flags, std::span<uint8_t> out,
            std::string& error) {
  // Version (2 bytes), size of the properties (2 bytes), the properties.
  if (in.size() < 4 || in[2] != 5 || in[3] != 0 || in.size() < 9) {
    error = kDamaged;
    return false;
  }
  // The .lzma header liblzma knows: properties, then the size; an end mark
  // (flag bit 1) leaves the size unknown.
  uint8_t header[13];
  for (int i = 0; i < 5; ++i) header[i] = in[4 + static_cast<size_t>(i)];
  const uint64_t size = (flags & 2) != 0 ? UINT64_MAX : out.size();
  for (int i = 0; i < 8; ++i) header[5 + i] = static_cast<uint8_t>(size >> (8 * i));
  lzma_stream s = LZMA_STREAM_INIT;
  // The dictionary is bounded like everything else an archive claims.
  if (lzma_alone_decoder(&s, 256u << 20) != LZMA_OK) {
    error = "out of memory";
    return false;
  }
  s.next_in = header;
  s.avail_in = sizeof header;
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret rc = lzma_code(&s, LZMA_RUN);
  if (rc == LZMA_OK) {
    s.next_in = in.data() + 9;
    s.avail_in = in.size() - 9;
    rc = lzma_code(&s, LZMA_FINISH);
    if (rc == LZMA_OK && s.avail_out == 0 && size == UINT64_MAX) {
      uint8_t probe = 0;
      s.next_out = &probe;
      s.avail_out = 1;
      rc = lzma_code(&s, LZMA_FINISH);
      if (s.avail_out == 0) error = kGoesOn;
    }
  }
  const uint64_t total = s.total_out;
  lzma_end(&s);
  if (rc == LZMA_STREAM_END && total == out.size()) return true;
  if (!error.empty()) return false;
  if (rc == LZMA_MEMLIMIT_ERROR) {
    error = "an LZMA dictionary of more than 256 MiB; not read";
  } else if (rc == LZMA_OK || rc == LZMA_BUF_ERROR ||
             (rc == LZMA_STREAM_END && total < out.size())) {
    error = kEndsEarly;
  } else {
    error = kDamaged;
  }
  return false;
}

std::string MethodName(uint16_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduce " + std::to_string(method - 1);
    case 6:
      return "implode";
    case 8:
      return "deflate";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    default:
      return "method " + std::to_string(method);
  }
}

}  // namespace archive

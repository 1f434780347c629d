#include "pc/pixels/deflate_rows.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

namespace pc::pixels {

namespace {

// The format's limits (RFC 1951).
constexpr size_t kWindow = 32768;
constexpr size_t kMaxMatch = 258;
constexpr size_t kMaxStored = 65535;
constexpr int kLitLenCodes = 286;  // literals, end of block, 29 length codes
constexpr int kEndOfBlock = 256;
constexpr int kDistCodes = 30;
constexpr int kCodeLenCodes = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLenBits = 7;

// The search (each figure measured over the corpus's pictures against the
// size and speed of zlib's level 6):
// A match starts where four bytes repeat: the search compares four bytes at
// once, and a match of three saves little over three literals.
constexpr size_t kMinMatch = 4;
// Tokens per block: a block's codes follow the picture's changing content (a
// dynamic block's header costs some 40-90 bytes).
constexpr size_t kBlockTokens = 16384;
// Same-phase cell distances tried along a scanline: 1 to this many steps.
constexpr int kCellRepeats = 4;
// The distances of the last matches, tried again: a picture repeats its
// shapes at the same offsets scanline after scanline.
constexpr size_t kRecentDistances = 2;
// The layout's distances: runs, a pixel, cell steps, four row distances.
constexpr size_t kMaxLayoutDistances = 10;
// Hash tables: of 4-byte keys, each position chained to the one before of the
// same key, and of 8-byte keys, the last position only (it is rarely wrong).
constexpr int kHashBits = 14;
constexpr int kLongHashBits = 14;
constexpr int kChainDepth = 4;
// The chain is walked only while the best match is shorter than this (a
// longer one is rarely beaten there), and one step deep for the position
// after a match that may be put off.
constexpr size_t kChainBelow = 12;
constexpr int kLazyChainDepth = 1;
// A match this long ends the search at a position.
constexpr size_t kNiceLength = 32;
// A match shorter than this waits one byte to see whether a longer one starts
// there.
constexpr size_t kLazyBelow = 12;
// The positions inside a match no longer than this go into the hash tables
// (inside a longer one they would cost more time than they find).
constexpr size_t kInsertUpTo = 16;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, kDistCodes> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, kDistCodes> kDistExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header lists the code-length code.
constexpr std::array<uint8_t, kCodeLenCodes> kCodeLenOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
// The extra bits after code-length symbols 16, 17 and 18.
constexpr std::array<uint8_t, kCodeLenCodes> kCodeLenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 2, 3, 7};

// A Huffman code: each symbol's length in bits and its code, bit-reversed for
// the format's low-bit-first order.
template <int N>
struct Code {
  std::array<uint8_t, N> length{};
  std::array<uint16_t, N> bits{};
};
using LitLenCode = Code<288>;  // the fixed code defines 288
using DistCode = Code<32>;     // and 32

uint32_t Reverse(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
  return r;
}

// The canonical codes of the lengths already in c.
template <int N>
void AssignCodes(Code<N>& c) {
  std::array<uint16_t, kMaxCodeBits + 1> count{}, next{};
  for (uint8_t l : c.length) ++count[l];
  count[0] = 0;
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = static_cast<uint16_t>(code);
  }
  for (int s = 0; s < N; ++s)
    if (c.length[s]) c.bits[s] = static_cast<uint16_t>(Reverse(next[c.length[s]]++, c.length[s]));
}

// Lookups from a match's length and distance to their codes, and the fixed
// codes; made once.
struct Tables {
  std::array<uint8_t, kMaxMatch + 1> length_code{};  // index into kLengthBase
  std::array<uint8_t, 512> dist_code{};  // distance-1 below 256, else 256 + (distance-1) / 128
  LitLenCode fixed_litlen;
  DistCode fixed_dist;

  Tables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l <= 258; ++l)
        length_code[l] = static_cast<uint8_t>(c);
    length_code[258] = 28;  // 258 has a code of its own, not 227 + 31
    for (int c = 0; c < kDistCodes; ++c)
      for (int d = kDistBase[c]; d < kDistBase[c] + (1 << kDistExtra[c]); ++d) {
        if (d <= 256)
          dist_code[d - 1] = static_cast<uint8_t>(c);
        else
          dist_code[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(c);
      }
    for (int s = 0; s < 288; ++s)
      fixed_litlen.length[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    AssignCodes(fixed_litlen);
    fixed_dist.length.fill(5);
    AssignCodes(fixed_dist);
  }
  int DistanceCode(size_t d) const {
    return d <= 256 ? dist_code[d - 1] : dist_code[256 + ((d - 1) >> 7)];
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The deflate block's code for freq[0..n) (n <= N).
template <int N>
void BuildLengths(const uint32_t* freq, int n, int limit, Code<N>& c) {
  c.length.fill(0);
  CodeLengths(freq, n, limit, c.length.data());
}

}  // namespace

void CodeLengths(const uint32_t* freq, int n, int max_bits, uint8_t* lengths) {
  const int limit = max_bits;
  std::fill_n(lengths, n, uint8_t{0});
  constexpr int N = kMaxCodeSymbols;
  std::array<uint16_t, N> order;  // the used symbols, rarest first
  int used = 0;
  for (int s = 0; s < n; ++s)
    if (freq[s]) order[used++] = static_cast<uint16_t>(s);
  if (used < 2) {
    for (int s = 0; used < 2; ++s)
      if (!freq[s]) order[used++] = static_cast<uint16_t>(s);
    lengths[order[0]] = lengths[order[1]] = 1;
    return;
  }
  std::sort(order.begin(), order.begin() + used, [freq](uint16_t a, uint16_t b) {
    return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
  });
  // Moffat and Katajainen's in-place method over the sorted weights: parents,
  // then the depths of the inner nodes, then of the leaves (a[0] deepest).
  std::array<uint32_t, N> a;
  for (int i = 0; i < used; ++i) a[i] = freq[order[i]];
  const int m = used;
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < m - 1; ++next) {
    if (leaf >= m || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = static_cast<uint32_t>(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= m || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = static_cast<uint32_t>(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[m - 2] = 0;
  for (int next = m - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int avail = 1, used_here = 0, depth = 0, next = m - 1;
  root = m - 2;
  while (avail > 0) {
    while (root >= 0 && a[root] == static_cast<uint32_t>(depth)) ++used_here, --root;
    while (avail > used_here) a[next--] = static_cast<uint32_t>(depth), --avail;
    avail = 2 * used_here, ++depth, used_here = 0;
  }
  // Too long codes are shortened to the limit, and the sum of 2^-length is
  // brought back to one by moving leaves down from the longest shorter length.
  std::array<uint32_t, N + 1> count{};
  for (int i = 0; i < m; ++i) ++count[std::min<uint32_t>(a[i], static_cast<uint32_t>(limit))];
  uint32_t total = 0;
  for (int l = 1; l <= limit; ++l) total += count[l] << (limit - l);
  while (total > (1u << limit)) {
    --count[limit];
    for (int l = limit - 1; l > 0; --l)
      if (count[l]) {
        --count[l], count[l + 1] += 2;
        break;
      }
    --total;
  }
  int i = 0;
  for (int l = limit; l >= 1; --l)
    for (uint32_t k = 0; k < count[l]; ++k) lengths[order[i++]] = static_cast<uint8_t>(l);
}

namespace {

// The encoder: the input, the search's distances and hash table, the block's
// tokens and symbol counts, and the output with its pending bits.
struct Encoder {
  const uint8_t* in = nullptr;
  size_t size = 0;
  // The distances tried at every position: the layout's, nearest first, then
  // the last matches' not among them, newest first.
  std::array<uint32_t, kMaxLayoutDistances + kRecentDistances> tried{};
  size_t layout_count = 0, tried_count = 0;
  uint32_t farthest = 0;        // the largest of them
  std::vector<uint32_t> head;   // hash of 4 bytes -> their last position + 1
  std::vector<uint32_t> prev;   // position % window -> the one before of the same hash, + 1
  std::vector<uint32_t> head8;  // hash of 8 bytes -> their last position + 1
  // A literal is its byte; a match its length | distance << 9.
  std::vector<uint32_t> tokens;
  std::array<uint32_t, kLitLenCodes> litlen_freq{};
  std::array<uint32_t, kDistCodes> dist_freq{};
  size_t block_start = 0;  // the first input byte of the block under way
  std::vector<uint8_t> out;
  size_t out_size = 0;
  uint64_t bits = 0;  // pending output bits, the first in the lowest
  int bit_count = 0;
};

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many bytes from a and b are equal, up to limit; the first kMinMatch are.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = kMinMatch;
  while (n + 8 <= limit) {
    uint64_t diff = Load64(a + n) ^ Load64(b + n);
    if (diff) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
      else
        return n + static_cast<size_t>(__builtin_clzll(diff) >> 3);
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

inline uint32_t Hash(uint32_t four) {
  return (four * 0x9E3779B1u) >> (32 - kHashBits);
}
inline uint32_t LongHash(uint64_t eight) {
  return static_cast<uint32_t>((eight * 0x9E3779B97F4A7C15ull) >> (64 - kLongHashBits));
}

// The distances the picture's layout makes likely, nearest first.
std::vector<uint32_t> LayoutDistances(size_t stride, const RowsHint& hint) {
  std::vector<size_t> d;
  d.push_back(1);
  const int bpp = std::max(1, hint.bits_per_pixel);
  if (bpp > 8) d.push_back(static_cast<size_t>((bpp + 7) / 8));  // the same pixel again
  if (hint.cell_width > 0) {
    // Whole cells that start at the same bit of a byte as this one.
    const size_t cell_bits = static_cast<size_t>(hint.cell_width) * static_cast<size_t>(bpp);
    const size_t cells = 8 / std::gcd(cell_bits, size_t{8});
    for (int k = 1; k <= kCellRepeats; ++k) d.push_back(k * cells * cell_bits / 8);
  }
  for (size_t rows :
       {size_t{1}, size_t{2}, size_t{4}, static_cast<size_t>(std::max(0, hint.cell_height))})
    if (rows > 0) d.push_back(rows * stride);
  std::sort(d.begin(), d.end());
  d.erase(std::unique(d.begin(), d.end()), d.end());
  std::vector<uint32_t> out;
  for (size_t v : d)
    if (v > 0 && v <= kWindow) out.push_back(static_cast<uint32_t>(v));
  return out;
}

// A match, and where its distance came from: its index in Encoder::tried,
// or the hash tables.
constexpr size_t kFromHash = ~size_t{0};
struct Match {
  size_t length = 0;
  size_t distance = 0;
  size_t source = kFromHash;
};

// Records pos in the hash tables; returns the last position + 1 with its
// 4-byte and its 8-byte key (0: none).
struct Candidates {
  uint32_t chain = 0, long_key = 0;
};
inline Candidates Insert(Encoder& e, size_t pos) {
  Candidates c;
  const size_t left = e.size - pos;
  if (left < kMinMatch) return c;
  const uint32_t now = static_cast<uint32_t>(pos + 1);
  uint32_t& slot = e.head[Hash(Load32(e.in + pos))];
  c.chain = slot;
  e.prev[pos & (kWindow - 1)] = slot;
  slot = now;
  if (left >= 8) {
    uint32_t& slot8 = e.head8[LongHash(Load64(e.in + pos))];
    c.long_key = slot8;
    slot8 = now;
  }
  return c;
}

// Takes the match at distance d when it is longer than best; true when it
// reaches `enough`. Only a candidate equal up to the best length's next byte
// can be longer: the four bytes ending there are compared first, then the
// first four.
inline bool Try(const uint8_t* p, uint32_t first, size_t d, size_t source, size_t limit,
                size_t enough, Match& best) {
  if (best.length >= limit) return true;
  const size_t tail = best.length >= kMinMatch ? best.length - 3 : 0;
  if (Load32(p + tail) != Load32(p + tail - d) || Load32(p - d) != first) return false;
  const size_t n = MatchLength(p, p - d, limit);
  if (n > best.length) best = {n, d, source};
  return best.length >= enough;
}

// The longest match at pos: first the layout's distances and the recent
// ones, then the hash tables' candidates, the nearest of equal ones. Records
// pos in the tables.
inline Match BestMatch(Encoder& e, size_t pos, int chain_depth = kChainDepth) {
  Match best;
  const Candidates c = Insert(e, pos);
  const size_t limit = std::min(kMaxMatch, e.size - pos);
  if (limit < kMinMatch) return best;
  const uint8_t* p = e.in + pos;
  const uint32_t first = Load32(p);
  // Which of them repeat the first four bytes, found without a branch each:
  // whether one does is as good as random.
  uint32_t equal = 0;
  if (pos >= e.farthest) {
    for (size_t i = 0; i < e.tried_count; ++i)
      equal |= static_cast<uint32_t>(Load32(p - e.tried[i]) == first) << i;
  } else {
    for (size_t i = 0; i < e.tried_count; ++i)
      if (e.tried[i] <= pos) equal |= static_cast<uint32_t>(Load32(p - e.tried[i]) == first) << i;
  }
  for (; equal != 0; equal &= equal - 1) {
    const size_t i = static_cast<size_t>(std::countr_zero(equal));
    if (Try(p, first, e.tried[i], i, limit, limit, best)) return best;
  }
  if (best.length >= kNiceLength) return best;
  // A stored position is pos + 1 of its time; one overwritten since is
  // harmless, as every candidate's bytes are compared.
  size_t d = static_cast<uint32_t>(pos + 1) - c.long_key;
  if (c.long_key && d <= std::min(pos, kWindow) && limit >= 8 && Load64(p - d) == Load64(p) &&
      Try(p, first, d, kFromHash, limit, kNiceLength, best))
    return best;
  if (best.length >= kChainBelow) return best;
  uint32_t chain = c.chain;
  for (int k = 0; k < chain_depth && chain != 0; ++k) {
    d = static_cast<uint32_t>(pos + 1) - chain;
    if (d == 0 || d > std::min(pos, kWindow)) break;
    if (Try(p, first, d, kFromHash, limit, kNiceLength, best)) break;
    const uint32_t next = e.prev[(chain - 1) & (kWindow - 1)];
    if (next >= chain) break;
    chain = next;
  }
  return best;
}

// Output: room for `bytes` more, and bits appended low first.
void Reserve(Encoder& e, size_t bytes) {
  if (e.out.size() < e.out_size + bytes + 16)
    e.out.resize(std::max(e.out.size() * 2, e.out_size + bytes + 16));
}

inline void Put(Encoder& e, uint32_t value, int count) {
  e.bits |= static_cast<uint64_t>(value) << e.bit_count;
  e.bit_count += count;
  if (e.bit_count >= 32) {
    uint8_t* o = e.out.data() + e.out_size;
    o[0] = static_cast<uint8_t>(e.bits), o[1] = static_cast<uint8_t>(e.bits >> 8);
    o[2] = static_cast<uint8_t>(e.bits >> 16), o[3] = static_cast<uint8_t>(e.bits >> 24);
    e.out_size += 4;
    e.bits >>= 32;
    e.bit_count -= 32;
  }
}

// Pending bits out, padded with zeros to a whole byte.
void AlignToByte(Encoder& e) {
  while (e.bit_count > 0) {
    e.out[e.out_size++] = static_cast<uint8_t>(e.bits);
    e.bits >>= 8;
    e.bit_count -= 8;
  }
  e.bits = 0, e.bit_count = 0;
}

void PutBytes(Encoder& e, const uint8_t* p, size_t n) {
  std::memcpy(e.out.data() + e.out_size, p, n);
  e.out_size += n;
}

// A dynamic block's header as it will be written: the codes' lengths as
// run-length symbols (16: repeat the last 3-6 times, 17: 3-10 zeros, 18:
// 11-138 zeros) and the code-length code.
struct DynamicHeader {
  int hlit = 257, hdist = 1, hclen = 4;
  std::array<uint8_t, kLitLenCodes + kDistCodes> symbol{}, extra{};
  int symbols = 0;
  std::array<uint32_t, kCodeLenCodes> freq{};
  Code<kCodeLenCodes> code;
  size_t bits = 0;

  void Add(int s, int x = 0) {
    symbol[symbols] = static_cast<uint8_t>(s), extra[symbols++] = static_cast<uint8_t>(x);
    ++freq[s];
  }
};

void MakeHeader(const LitLenCode& litlen, const DistCode& dist, DynamicHeader& h) {
  h.hlit = kLitLenCodes;
  while (h.hlit > 257 && !litlen.length[h.hlit - 1]) --h.hlit;
  h.hdist = kDistCodes;
  while (h.hdist > 1 && !dist.length[h.hdist - 1]) --h.hdist;
  std::array<uint8_t, kLitLenCodes + kDistCodes> lengths;
  std::copy_n(litlen.length.begin(), h.hlit, lengths.begin());
  std::copy_n(dist.length.begin(), h.hdist, lengths.begin() + h.hlit);
  const int n = h.hlit + h.hdist;
  for (int i = 0; i < n;) {
    const uint8_t cur = lengths[i];
    int run = 1;
    while (i + run < n && lengths[i + run] == cur) ++run;
    i += run;
    if (cur == 0) {
      for (; run >= 11; run -= std::min(run, 138)) h.Add(18, std::min(run, 138) - 11);
      if (run >= 3) h.Add(17, run - 3), run = 0;
      for (; run > 0; --run) h.Add(0);
    } else {
      h.Add(cur), --run;
      for (; run >= 3; run -= std::min(run, 6)) h.Add(16, std::min(run, 6) - 3);
      for (; run > 0; --run) h.Add(cur);
    }
  }
  BuildLengths(h.freq.data(), kCodeLenCodes, kMaxCodeLenBits, h.code);
  AssignCodes(h.code);
  h.hclen = kCodeLenCodes;
  while (h.hclen > 4 && !h.code.length[kCodeLenOrder[h.hclen - 1]]) --h.hclen;
  h.bits = 5 + 5 + 4 + 3 * static_cast<size_t>(h.hclen);
  for (int s = 0; s < kCodeLenCodes; ++s)
    h.bits += static_cast<size_t>(h.freq[s]) * (h.code.length[s] + kCodeLenExtra[s]);
}

void PutHeader(Encoder& e, const DynamicHeader& h) {
  Put(e, static_cast<uint32_t>(h.hlit - 257), 5);
  Put(e, static_cast<uint32_t>(h.hdist - 1), 5);
  Put(e, static_cast<uint32_t>(h.hclen - 4), 4);
  for (int i = 0; i < h.hclen; ++i) Put(e, h.code.length[kCodeLenOrder[i]], 3);
  for (int i = 0; i < h.symbols; ++i) {
    const int s = h.symbol[i];
    Put(e, h.code.bits[s], h.code.length[s]);
    if (kCodeLenExtra[s]) Put(e, h.extra[i], kCodeLenExtra[s]);
  }
}

// The bits of the block's symbols (extra bits included) in the given codes.
size_t DataBits(const Encoder& e, const LitLenCode& litlen, const DistCode& dist) {
  size_t bits = 0;
  for (int s = 0; s < kLitLenCodes; ++s)
    bits += static_cast<size_t>(e.litlen_freq[s]) *
            (litlen.length[s] + (s > kEndOfBlock ? kLengthExtra[s - kEndOfBlock - 1] : 0));
  for (int s = 0; s < kDistCodes; ++s)
    bits += static_cast<size_t>(e.dist_freq[s]) * (dist.length[s] + kDistExtra[s]);
  return bits;
}

void PutTokens(Encoder& e, const LitLenCode& litlen, const DistCode& dist) {
  const Tables& t = GetTables();
  // Each length's code and extra bits together, as one value and its width.
  std::array<uint32_t, kMaxMatch + 1> length_bits;
  std::array<uint8_t, kMaxMatch + 1> length_width;
  for (size_t l = kMinMatch; l <= kMaxMatch; ++l) {
    const int c = t.length_code[l];
    const int s = kEndOfBlock + 1 + c;
    length_bits[l] = litlen.bits[s] | static_cast<uint32_t>(l - kLengthBase[c]) << litlen.length[s];
    length_width[l] = static_cast<uint8_t>(litlen.length[s] + kLengthExtra[c]);
  }
  for (uint32_t token : e.tokens) {
    const uint32_t d = token >> 9;
    if (d == 0) {
      Put(e, litlen.bits[token], litlen.length[token]);
      continue;
    }
    const uint32_t l = token & 511;
    Put(e, length_bits[l], length_width[l]);
    const int c = t.DistanceCode(d);
    Put(e, dist.bits[c] | (d - kDistBase[c]) << dist.length[c], dist.length[c] + kDistExtra[c]);
  }
  Put(e, litlen.bits[kEndOfBlock], litlen.length[kEndOfBlock]);
}

// The block's bytes as stored blocks of at most kMaxStored each.
void PutStored(Encoder& e, size_t end, bool last) {
  size_t from = e.block_start;
  do {
    const size_t n = std::min(kMaxStored, end - from);
    Put(e, last && from + n == end ? 1 : 0, 3);
    AlignToByte(e);
    const uint8_t len[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
    PutBytes(e, len, 4);
    PutBytes(e, e.in + from, n);
    from += n;
  } while (from < end);
}

// Writes the block of the tokens so far, which cover the input up to `end`,
// in the smallest of its three forms, and starts the next.
void EndBlock(Encoder& e, size_t end, bool last) {
  const Tables& t = GetTables();
  ++e.litlen_freq[kEndOfBlock];
  LitLenCode litlen;
  DistCode dist;
  BuildLengths(e.litlen_freq.data(), kLitLenCodes, kMaxCodeBits, litlen);
  BuildLengths(e.dist_freq.data(), kDistCodes, kMaxCodeBits, dist);
  AssignCodes(litlen);
  AssignCodes(dist);
  DynamicHeader header;
  MakeHeader(litlen, dist, header);

  const size_t dynamic_bits = 3 + header.bits + DataBits(e, litlen, dist);
  const size_t fixed_bits = 3 + DataBits(e, t.fixed_litlen, t.fixed_dist);
  const size_t bytes = end - e.block_start;
  const size_t chunks = std::max<size_t>(1, (bytes + kMaxStored - 1) / kMaxStored);
  const size_t stored_bits = chunks * (3 + 7 + 32) + 8 * bytes;

  Reserve(e, std::min({dynamic_bits, fixed_bits, stored_bits}) / 8 + 8);
  if (stored_bits < dynamic_bits && stored_bits < fixed_bits) {
    PutStored(e, end, last);
  } else if (fixed_bits <= dynamic_bits) {
    Put(e, last ? 1 : 0, 1);
    Put(e, 1, 2);
    PutTokens(e, t.fixed_litlen, t.fixed_dist);
  } else {
    Put(e, last ? 1 : 0, 1);
    Put(e, 2, 2);
    PutHeader(e, header);
    PutTokens(e, litlen, dist);
  }
  e.tokens.clear();
  e.litlen_freq.fill(0);
  e.dist_freq.fill(0);
  e.block_start = end;
}

// A match's distance goes first among the recent ones, unless the layout's
// distances have it.
void Remember(Encoder& e, const Match& m) {
  const uint32_t d = static_cast<uint32_t>(m.distance);
  size_t k = m.source;
  if (k == kFromHash)
    for (k = 0; k < e.tried_count && e.tried[k] != d;) ++k;
  if (k < e.tried_count && k <= e.layout_count) return;  // the layout's, or the newest
  if (k == e.tried_count) {                              // new: the oldest makes room
    if (e.tried_count < e.tried.size()) ++e.tried_count;
    k = e.tried_count - 1;
  }
  for (; k > e.layout_count; --k) e.tried[k] = e.tried[k - 1];
  e.tried[e.layout_count] = d;
  // An evicted farther one only keeps the checked search a little longer.
  e.farthest = std::max(e.farthest, d);
}

void AddMatch(Encoder& e, const Match& m) {
  const Tables& t = GetTables();
  e.tokens.push_back(static_cast<uint32_t>(m.length | m.distance << 9));
  ++e.litlen_freq[kEndOfBlock + 1 + t.length_code[m.length]];
  ++e.dist_freq[t.DistanceCode(m.distance)];
  Remember(e, m);
}

void AddLiteral(Encoder& e, size_t pos) {
  e.tokens.push_back(e.in[pos]);
  ++e.litlen_freq[e.in[pos]];
}

// The tokens of the whole input, block by block: greedy, except that a short
// match is put off by one byte when a longer one starts there.
void FindTokens(Encoder& e) {
  size_t pos = 0;
  Match cur = e.size ? BestMatch(e, 0) : Match{};
  while (pos < e.size) {
    size_t inserted = pos + 1;  // the first position inside the match not yet in the tables
    if (cur.length >= kMinMatch && cur.length < kLazyBelow && pos + 1 < e.size) {
      const Match next = BestMatch(e, pos + 1, kLazyChainDepth);
      inserted = pos + 2;
      if (next.length > cur.length) {
        AddLiteral(e, pos);
        ++pos;
        cur = next;
        if (e.tokens.size() >= kBlockTokens) EndBlock(e, pos, false);
        continue;
      }
    }
    if (cur.length >= kMinMatch) {
      AddMatch(e, cur);
      if (cur.length <= kInsertUpTo)
        for (size_t i = inserted; i < pos + cur.length; ++i) Insert(e, i);
      pos += cur.length;
    } else {
      AddLiteral(e, pos);
      ++pos;
    }
    if (e.tokens.size() >= kBlockTokens) EndBlock(e, pos, pos == e.size);
    cur = pos < e.size ? BestMatch(e, pos) : Match{};
  }
  if (!e.tokens.empty() || e.size == 0) EndBlock(e, pos, true);
}

// The rows' Adler-32 through zlib. A row equal to one of the two above (six
// in ten of a picture's scanlines: blank lines, a glyph's vertical strokes,
// dithered shades) costs a comparison, several times faster than summing it,
// and that row's sum is combined in; the rows between are summed in one go.
uLong RowsAdler(const uint8_t* raw, size_t stride, size_t rows) {
  const uLong empty = adler32_z(0, nullptr, 0);
  uLong sum = empty;
  // Short rows cost more to compare one by one than to sum.
  if (stride < 64 || rows < 2) return adler32_z(sum, raw, stride * rows);
  struct RowSum {
    size_t row = ~size_t{0};
    uLong sum = 0;
  };
  std::array<RowSum, 2> known;  // of a row repeated lately, in slot row % 2
  size_t unsummed = 0;          // the first row not in sum
  for (size_t y = 1; y < rows; ++y) {
    const uint8_t* row = raw + y * stride;
    size_t from = 0;  // the row above this one repeats, if any
    if (std::memcmp(row, row - stride, stride) == 0)
      from = y - 1;
    else if (y >= 2 && std::memcmp(row, row - 2 * stride, stride) == 0)
      from = y - 2;
    else
      continue;
    if (unsummed < y) sum = adler32_z(sum, raw + unsummed * stride, (y - unsummed) * stride);
    const RowSum& k = known[from % 2];
    const uLong row_sum = k.row == from ? k.sum : adler32_z(empty, raw + from * stride, stride);
    known[y % 2] = {y, row_sum};
    sum = adler32_combine(sum, row_sum, static_cast<z_off_t>(stride));
    unsummed = y + 1;
  }
  if (unsummed < rows) sum = adler32_z(sum, raw + unsummed * stride, (rows - unsummed) * stride);
  return sum;
}

// The match finder's tables and the token buffer, kept by each thread from
// one picture to the next: filled again, they take no fresh pages.
struct KeptTables {
  std::vector<uint32_t> head, prev, head8, tokens;
};
KeptTables& ThreadTables() {
  thread_local KeptTables tables;
  return tables;
}

}  // namespace

std::vector<uint8_t> DeflateRows(const uint8_t* raw, size_t stride, size_t rows,
                                 const RowsHint& hint) {
  KeptTables& kept = ThreadTables();
  Encoder e;
  e.head = std::move(kept.head), e.prev = std::move(kept.prev);
  e.head8 = std::move(kept.head8), e.tokens = std::move(kept.tokens);
  e.tokens.clear();
  e.in = raw;
  e.size = stride * rows;
  const std::vector<uint32_t> distances = LayoutDistances(stride, hint);
  e.layout_count = e.tried_count = std::min(distances.size(), kMaxLayoutDistances);
  std::copy_n(distances.begin(), e.layout_count, e.tried.begin());
  e.farthest = e.layout_count ? e.tried[e.layout_count - 1] : 0;
  e.head.assign(size_t{1} << kHashBits, 0);
  e.head8.assign(size_t{1} << kLongHashBits, 0);
  e.prev.assign(kWindow, 0);
  e.tokens.reserve(kBlockTokens);
  e.out.resize(e.size / 4 + 64);
  // zlib's header: deflate with a 32 KiB window, no dictionary, "fast" level.
  e.out[0] = 0x78, e.out[1] = 0x5E;
  e.out_size = 2;
  FindTokens(e);
  AlignToByte(e);
  Reserve(e, 4);
  const uLong adler = RowsAdler(raw, stride, rows);
  const uint8_t sum[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                          static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  PutBytes(e, sum, 4);
  e.out.resize(e.out_size);
  kept.head = std::move(e.head), kept.prev = std::move(e.prev);
  kept.head8 = std::move(e.head8), kept.tokens = std::move(e.tokens);
  return std::move(e.out);
}

}  // namespace pc::pixels

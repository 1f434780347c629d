// The copy engine with a DOS failure injected at an arbitrary step: whatever
// fails, the source is byte-identical, an old destination is either untouched
// or (after a copy reported as done) the source's bytes, and no new file is
// left behind unless removing it was the step that failed.
// Input: source length (2 bytes), old destination length (2 bytes, 0: none),
// failing operation, error, calls before it, how many fail; the rest seeds
// the bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "filemgr/copyengine.h"
#include "pc/dos.h"
#include "pc/sim_host.h"
#include "tests/support/start_dialogs.h"
#include "tests/support/temp_dir.h"

using namespace filemgr;

namespace {

namespace fs = std::filesystem;

std::string Bytes(size_t n, uint8_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed + i / 253);
  return s;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The DOS errors a failing call may return; 0 is a full disk for a write.
constexpr int kErrors[] = {0, 2, 3, 4, 5, 6, 100, 101};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const fs::path root = zvtest::MakeTempDir("zvcopyfuzz");
  if (root.empty()) std::abort();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);

  const size_t source_len = (data[0] | data[1] << 8) % (3 * kCopyBufferSize);
  const size_t dest_len = (data[2] | data[3] << 8) % (2 * kCopyBufferSize);
  const auto op = static_cast<pc::DosOp>(data[4] % static_cast<uint8_t>(pc::DosOp::kCount));
  int error = kErrors[data[5] % std::size(kErrors)];
  // Only a write can fail without an error (a full disk); an injected read
  // of nothing would be a file that ends early, which no disk reports.
  if (error == 0 && op != pc::DosOp::Write) error = 101;
  const int after = data[6] % 8, count = 1 + data[7] % 3;
  const uint8_t seed = size > 8 ? data[8] : 0;

  const std::string source = Bytes(source_len, seed);
  const std::string old_dest = Bytes(dest_len, static_cast<uint8_t>(seed + 1));
  std::ofstream(root / "a.bin", std::ios::binary) << source;
  fs::create_directory(root / "sub");
  if (dest_len > 0) std::ofstream(root / "sub" / "a.bin", std::ios::binary) << old_dest;

  pc::SimHost host;
  zvtest::StartDialogs();
  pc::ResetDos();
  pc::g_dos().cwd = root.string();
  CopyEngine() = {};
  pc::DosFailNext(op, error, count, after);
  bool ok = CopyFileTo("A.BIN", "SUB\\");
  bool removal_failed = op == pc::DosOp::Delete &&
                        pc::g_dos().faults[static_cast<size_t>(pc::DosOp::Delete)].count < count;
  pc::ResetDos();

  if (Read(root / "a.bin") != source) std::abort();
  const fs::path dest = root / "sub" / "a.bin";
  if (ok && Read(dest) != source) std::abort();
  if (!ok && dest_len > 0 && Read(dest) != old_dest) std::abort();
  if (!ok && dest_len == 0 && fs::exists(dest)) std::abort();
  for (const auto& e : fs::directory_iterator(root / "sub"))
    if (e.path().filename() != "a.bin" && !removal_failed) std::abort();
  return 0;
}

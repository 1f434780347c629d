/*
 * Presents a zip or another pack as a read-only pc::Volume. A Tree of its entries is built once at
 * open time, and List and Stat are answered from that tree alone. Read looks a file up in the
 * tree, then goes back to the pack through the node's member index: an index into
 * ZipArchive::members for zips, or an ordinal in ListPack's order for the other formats.
 * OpenPackVolume picks the reader by the .zip extension alone.
 */
#include "archive/pack_volume.h"

#include <ctime>
#include <map>
#include <vector>

#include "archive/other_formats.h"
#include "archive/zip.h"

namespace archive {

namespace {

// The folders and files of a pack, by their paths inside it.
struct Tree {
  // member is the index the pack's reader uses; a folder only implied by a path takes the index of
  // the entry that first implied it, which File never hands out since it refuses folders.
  struct Node {
    pc::VolumeEntry entry;
    size_t member = 0;  // where the pack's reader finds it
  };
  std::map<std::string, Node> nodes;
  // The root is the empty string, names keep the order they were added in (the pack's order), and
  // only folders get a key here.
  std::map<std::string, std::vector<std::string>> children;  // folder -> its entries' names

  // Adds an entry and the folders above it that are not there yet. A path
  // that is not made of plain parts is left out.
  void Add(const std::string& path, bool dir, uint64_t size, uint32_t time, size_t member) {
    // The path must already be in InsideName's form: "A/B.TXT" passes, while "A\B.TXT" or "./A"
    // differs after normalising and is dropped.
    bool is_dir = false;
    if (path.empty() || InsideName(path, is_dir) != path) return;
    children.try_emplace("");
    size_t start = 0;
    // Walks each prefix of the path; for Add("A/B.TXT", false, 10, t, 3) the first pass creates
    // folder "A" under "" with size 0, and the second creates file "B.TXT" under "A" with size 10.
    for (;;) {
      size_t slash = path.find('/', start);
      bool last = slash == std::string::npos;
      std::string here = last ? path : path.substr(0, slash);
      std::string parent = start == 0 ? std::string() : path.substr(0, start - 1);
      auto [it, added] = nodes.try_emplace(here);
      // An existing folder is walked through, so an explicit folder entry after an implied one
      // keeps the implied one's time, and a file named like an existing folder is dropped.
      if (added) {
        // The node's name is only its last part, size is kept only for a file, and every level
        // takes this entry's time.
        it->second.entry = {here.substr(start), !last || dir, last && !dir ? size : 0, time};
        it->second.member = member;
        children[parent].push_back(it->second.entry.name);
        if (it->second.entry.dir) children.try_emplace(here);
      } else if (!it->second.entry.dir) {
        return;  // a file stands there: nothing goes below it, nor a second file
      }
      if (last) return;
      start = slash + 1;
    }
  }

  // False for an unknown path and for a file, since only folders have children; out is left
  // untouched then.
  bool List(const std::string& folder, std::vector<pc::VolumeEntry>& out) const {
    auto it = children.find(folder);
    if (it == children.end()) return false;
    out.clear();
    out.reserve(it->second.size());
    for (const std::string& name : it->second)
      out.push_back(nodes.at(folder.empty() ? name : folder + "/" + name).entry);
    return true;
  }

  const Node* File(const std::string& path, std::string& error) const {
    auto it = nodes.find(path);
    if (it == nodes.end() || it->second.entry.dir) {
      error = "no such file in the pack";
      return nullptr;
    }
    return &it->second;
  }
};

// Converts with local time; a year outside 1980 to 2107, the range a DOS date holds, gives 1
// January 1980 at midnight instead.
uint32_t DosTimeOf(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  if (!localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980 || tm.tm_year + 1900 > 2107)
    return pc::PackTime({1980, 1, 1, 0, 0, 0});
  return pc::PackTime({static_cast<uint16_t>(tm.tm_year + 1900),
                       static_cast<uint16_t>(tm.tm_mon + 1), static_cast<uint16_t>(tm.tm_mday),
                       static_cast<uint16_t>(tm.tm_hour), static_cast<uint16_t>(tm.tm_min),
                       static_cast<uint16_t>(tm.tm_sec)});
}

class ZipVolume : public pc::Volume {
 public:
  ZipArchive zip;
  Tree tree;

  bool List(const std::string& folder, std::vector<pc::VolumeEntry>& out) override {
    return tree.List(folder, out);
  }
  bool Stat(const std::string& path, pc::VolumeEntry& out) override {
    auto it = tree.nodes.find(path);
    if (it == tree.nodes.end()) return false;
    out = it->second.entry;
    return true;
  }
  bool Read(const std::string& path, std::vector<uint8_t>& out, std::string& error) override {
    const Tree::Node* node = tree.File(path, error);
    // ReadMember applies the member's own refusal, the size limit and the CRC-32 check.
    return node && ReadMember(zip, zip.members[node->member], kMaxVolumeFileBytes, out, error);
  }
};

class OtherVolume : public pc::Volume {
 public:
  std::string path;
  Tree tree;
  std::map<std::string, std::string> refusals;  // paths listed but never read

  bool List(const std::string& folder, std::vector<pc::VolumeEntry>& out) override {
    return tree.List(folder, out);
  }
  bool Stat(const std::string& inner, pc::VolumeEntry& out) override {
    auto it = tree.nodes.find(inner);
    if (it == tree.nodes.end()) return false;
    out = it->second.entry;
    return true;
  }
  bool Read(const std::string& inner, std::vector<uint8_t>& out, std::string& error) override {
    const Tree::Node* node = tree.File(inner, error);
    if (!node) return false;
    // The refusal is looked up after File, so a path that is not a file reports "no such file"
    // first.
    if (auto it = refusals.find(inner); it != refusals.end()) {
      error = it->second;
      return false;
    }
    // member is the header's ordinal in ListPack's order, which ReadEntry takes as its place in
    // the pack.
    return other_formats::ReadEntry(path, node->member, kMaxVolumeFileBytes, out, error);
  }
};

std::unique_ptr<pc::Volume> OpenZipVolume(const std::string& path, std::string& error) {
  auto v = std::make_unique<ZipVolume>();
  if (!OpenZip(path, v->zip, error)) return nullptr;
  for (size_t i = 0; i < v->zip.members.size(); ++i) {
    const ZipMember& m = v->zip.members[i];
    v->tree.Add(m.name, m.is_dir, m.size, m.dos_time, i);
  }
  return v;
}

std::unique_ptr<pc::Volume> OpenOtherVolume(const std::string& path, std::string& error) {
  auto v = std::make_unique<OtherVolume>();
  v->path = path;
  std::vector<other_formats::Header> headers;
  if (!other_formats::ListPack(path, kMaxMembers, headers, error)) return nullptr;
  // i counts every header, also those skipped below, so it stays the ordinal ReadEntry expects.
  for (size_t i = 0; i < headers.size(); ++i) {
    const other_formats::Header& h = headers[i];
    bool is_dir = false;
    std::string name = InsideName(h.name, is_dir);
    // An empty name means InsideName refused it (absolute, drive letter, "..").
    if (name.empty() || (!h.dir && !h.regular)) continue;  // links are not followed
    // A trailing slash in the stored name also marks a folder.
    v->tree.Add(name, h.dir || is_dir, h.size, DosTimeOf(h.mtime), i);
    // Encrypted entries stay listed; only reading them is refused.
    if (h.encrypted) v->refusals.emplace(name, "encrypted; not read");
  }
  return v;
}

}  // namespace

bool ClaimsPack(std::string_view name) {
  return HasZipExtension(name) || other_formats::HasPackExtension(name);
}

std::unique_ptr<pc::Volume> OpenPackVolume(const std::string& path, std::string& error) {
  // Any path not ending in .zip, in any case, goes to the other reader.
  return HasZipExtension(path) ? OpenZipVolume(path, error) : OpenOtherVolume(path, error);
}

}  // namespace archive

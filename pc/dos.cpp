#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <ctime>
#include <set>
#include <unordered_map>

#include "pc/pc.h"
#include "pc/runtime.h"

namespace pc {

namespace {

// The first year a packed DOS date can hold, and the last (7 bits of years).
constexpr int kDosEpochYear = 1980, kDosLastYear = 1980 + 127;

bool IsSep(char c) {
  return c == '/' || c == '\\';
}
bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsAlpha(char c) {
  return IsLower(c) || (c >= 'A' && c <= 'Z');
}
char Upper(char c) {
  return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool HasWild(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}
bool HasLower(std::string_view s) {
  return std::any_of(s.begin(), s.end(), IsLower);
}
bool HasDrive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && IsAlpha(p[0]);
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// Characters a DOS file name may hold besides letters and digits (ASCII only;
// DOS also took bytes above 127, whose meaning depends on the code page).
bool IsDosChar(char c) {
  return IsAlpha(c) || (c >= '0' && c <= '9') ||
         (c != '\0' && std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos);
}

// A valid 8.3 name in either case: 1-8 characters, then optionally a dot and 1-3.
bool IsDosName(std::string_view s) {
  size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), IsDosChar) &&
         std::all_of(ext.begin(), ext.end(), IsDosChar);
}

// A name as a DOS program writes it; only such a text can equal a DOS name.
bool IsUpperDosName(std::string_view s) {
  return IsDosName(s) && !HasLower(s);
}

// The characters of a name part as they go into an alias: letters upper-cased,
// blanks and dots dropped, every other character (one per UTF-8 sequence) "_".
std::string AliasChars(std::string_view part) {
  std::string out;
  for (char c : part) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (u & 0xC0) == 0x80) continue;
    out += IsDosChar(c) ? Upper(c) : '_';
  }
  return out;
}

// "~N" alias: leading dots dropped, the extension is what follows the last
// dot; the lowest number whose alias is not taken. The alias for a number
// depends only on the first six characters of the name part and on the
// extension, and names are only ever added to taken, so the numbers below
// next_free[stem] are known to be taken: each search starts there.
std::string MakeAlias(std::string_view real, const std::set<std::string>& taken,
                      std::unordered_map<std::string, unsigned>* next_free) {
  size_t start = real.find_first_not_of('.');
  std::string_view rest = start == std::string_view::npos ? std::string_view() : real.substr(start);
  size_t dot = rest.rfind('.');
  std::string base = AliasChars(rest.substr(0, dot));
  std::string ext =
      dot == std::string_view::npos ? std::string() : AliasChars(rest.substr(dot + 1)).substr(0, 3);
  if (base.empty()) base = "_";
  unsigned& n = (*next_free)[base.substr(0, 6) + "." + ext];
  for (n = std::max(n, 1u);; ++n) {
    std::string tail = "~" + std::to_string(n);
    std::string alias = base.substr(0, 8 - tail.size()) + tail;
    if (!ext.empty()) alias += "." + ext;
    if (!taken.count(alias)) {
      ++n;
      return alias;
    }
  }
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string Parent(const std::string& dir) {
  size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

const std::string& Cwd() {
  if (g_dos().cwd.empty()) {
    char buf[PATH_MAX];
    g_dos().cwd = getcwd(buf, sizeof buf) ? buf : "/";
  }
  return g_dos().cwd;
}

// ---------------------------------------------------------------------------
// Volumes

// Volumes kept open at once: the one the show is in and a few it looked into.
constexpr size_t kVolumesKept = 4;

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Claimed(std::string_view path) {
  const VolumeOpener& o = g_dos().opener;
  return o.claims && o.open && o.claims(BaseName(path));
}

bool SameFile(const MountedVolume& m, const struct stat& st) {
  return m.dev == st.st_dev && m.ino == st.st_ino && m.size == static_cast<uint64_t>(st.st_size) &&
         m.mtime_sec == st.st_mtim.tv_sec && m.mtime_nsec == st.st_mtim.tv_nsec;
}

void ForgetListingsUnder(const std::string& path) {
  auto& all = g_dos().listings;
  std::string below = path + "/";
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const DirListing& l) {
                             return l.dir == path || l.dir.compare(0, below.size(), below) == 0;
                           }),
            all.end());
}

// The volume the claimed regular file at path holds, opened at the first use
// and again when the file has changed since; null when it is none.
MountedVolume* Mount(const std::string& path) {
  if (!Claimed(path)) return nullptr;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto& all = g_dos().volumes;
  auto it =
      std::find_if(all.begin(), all.end(), [&](const MountedVolume& m) { return m.path == path; });
  if (it != all.end()) {
    if (SameFile(*it, st)) return &*it;
    all.erase(it);
    ForgetListingsUnder(path);
  }
  std::string error;
  std::unique_ptr<Volume> volume = g_dos().opener.open(path, error);
  if (!volume) {
    g_dos().volume_error = error;
    return nullptr;
  }
  if (all.size() >= kVolumesKept) {
    ForgetListingsUnder(all.front().path);
    all.erase(all.begin());
  }
  MountedVolume m{path,
                  st.st_dev,
                  st.st_ino,
                  static_cast<uint64_t>(st.st_size),
                  st.st_mtim.tv_sec,
                  st.st_mtim.tv_nsec,
                  std::shared_ptr<Volume>(std::move(volume)),
                  ++g_dos().volume_ids};
  all.push_back(std::move(m));
  return &all.back();
}

// The volume a Linux path lies strictly inside, and the path inside it.
MountedVolume* VolumeAt(const std::string& path, std::string* inner) {
  if (!g_dos().opener.claims) return nullptr;
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (!Claimed(prefix)) continue;
    if (MountedVolume* m = Mount(prefix)) {
      *inner = path.substr(slash + 1);
      while (!inner->empty() && inner->back() == '/') inner->pop_back();
      return m;
    }
  }
  return nullptr;
}

// The volume folder a Linux path names (a volume's top or a folder in it).
MountedVolume* VolumeFolder(const std::string& path, std::string* inner) {
  if (MountedVolume* m = VolumeAt(path, inner)) {
    VolumeEntry e;
    return inner->empty() || (m->volume->Stat(*inner, e) && e.dir) ? m : nullptr;
  }
  inner->clear();
  return Mount(path);
}

bool IsDir(const std::string& path) {
  std::string inner;
  if (VolumeFolder(path, &inner)) return true;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// stat, or for a dangling symbolic link lstat, so that it shows and can go.
bool StatEntry(const std::string& path, struct stat* st) {
  return stat(path.c_str(), st) == 0 || lstat(path.c_str(), st) == 0;
}

bool ReadOnly(const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0;
}

int ErrnoToDos(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return ioerr::kFileNotFound;
    case ENOTDIR:
      return ioerr::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return ioerr::kTooManyFiles;
    case EXDEV:
      return ioerr::kNotSameDevice;
    default:
      return fallback;
  }
}

int TakeFault(DosOp op) {
  DosFault& f = g_dos().faults[static_cast<size_t>(op)];
  if (f.count == 0) return -1;
  if (f.after > 0) {
    --f.after;
    return -1;
  }
  --f.count;
  return f.error;
}

// Gives every entry of a listing its DOS name. Names given before stay; new
// valid 8.3 names take their upper-case form while it is free (the ones
// already in upper case first), everything else gets an alias.
void NameEntries(const std::string& dir, std::vector<DosName>* entries) {
  std::map<std::string, std::string>& known = g_dos().names[dir];
  std::set<std::string> taken;
  for (DosName& e : *entries) {
    auto it = known.find(e.real);
    if (it != known.end()) taken.insert(e.dos = it->second);
  }
  std::unordered_map<std::string, unsigned> next_free;
  for (int pass = 0; pass < 3; ++pass) {
    for (DosName& e : *entries) {
      if (!e.dos.empty()) continue;
      if (pass == 0 && IsUpperDosName(e.real) && !taken.count(e.real)) e.dos = e.real;
      if (pass == 1 && IsDosName(e.real) && !taken.count(UpperCase(e.real)))
        e.dos = UpperCase(e.real);
      if (pass == 2) e.dos = MakeAlias(e.real, taken, &next_free);
      if (!e.dos.empty()) taken.insert(e.dos);
    }
  }
  known.clear();
  for (const DosName& e : *entries) known.emplace(e.real, e.dos);
}

// Directory timestamps may be as coarse as two seconds (FAT), and the kernel
// takes them from a clock up to a tick behind the real-time clock. A listing
// read at least this long after the directory's time would see any later
// change move that time on.
constexpr int64_t kSettleNs = 3'000'000'000;
// Listings kept: the current directory and a few it looks into.
constexpr size_t kListingsKept = 4;

int64_t Ns(int64_t sec, int64_t nsec) {
  return sec * 1'000'000'000 + nsec;
}

bool SameState(const DirListing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime_sec == st.st_mtim.tv_sec &&
         l.mtime_nsec == st.st_mtim.tv_nsec;
}

// Sorts the entries of a listing just read, names them and indexes them.
void FinishListing(const std::string& dir, DirListing* l) {
  std::sort(l->entries.begin(), l->entries.end(),
            [](const DosName& a, const DosName& b) { return a.real < b.real; });
  NameEntries(dir, &l->entries);
  l->by_dos.reserve(l->entries.size());
  l->by_upper_real.reserve(l->entries.size());
  for (uint32_t i = 0; i < l->entries.size(); ++i) {
    l->by_dos.emplace(l->entries[i].dos, i);
    l->by_upper_real.emplace(UpperCase(l->entries[i].real), i);
  }
}

// Reads a volume's folder into l. A name that could not be one path part, or
// that comes twice, is left out.
bool ReadVolumeListing(const std::string& dir, const MountedVolume& m, const std::string& inner,
                       DirListing* l) {
  std::vector<VolumeEntry> found;
  if (!m.volume->List(inner, found)) return false;
  ++g_dos().dir_reads;
  *l = DirListing{};
  l->dir = dir;
  l->volume_id = m.id;
  std::set<std::string> seen;
  for (VolumeEntry& e : found) {
    if (e.name.empty() || e.name == "." || e.name == ".." ||
        e.name.find('/') != std::string::npos || e.name.find('\0') != std::string::npos ||
        !seen.insert(e.name).second)
      continue;
    l->entries.push_back({std::move(e.name), {}});
  }
  FinishListing(dir, l);
  return true;
}

// Reads dir into l.
bool ReadListing(const std::string& dir, DirListing* l) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return false;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  ++g_dos().dir_reads;
  *l = DirListing{};
  l->dir = dir;
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime_sec = st.st_mtim.tv_sec;
  l->mtime_nsec = st.st_mtim.tv_nsec;
  l->settled = Ns(now.tv_sec, now.tv_nsec) - Ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) > kSettleNs;
  while (const dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") l->entries.push_back({std::string(name), {}});
  }
  closedir(d);
  FinishListing(dir, l);
  return true;
}

// The listing of dir, read again only when the directory may have changed
// since; null when it cannot be read.
const DirListing* Listing(const std::string& dir) {
  auto& all = g_dos().listings;
  auto it = std::find_if(all.begin(), all.end(), [&](const DirListing& l) { return l.dir == dir; });
  std::string inner;
  // A volume never changes while it stays open.
  const MountedVolume* volume = VolumeFolder(dir, &inner);
  struct stat st;
  if (it != all.end() && (volume ? it->volume_id == volume->id
                                 : it->volume_id == 0 && it->settled &&
                                       stat(dir.c_str(), &st) == 0 && SameState(*it, st))) {
    it->last_use = ++g_dos().listing_uses;
    return &*it;
  }
  if (it == all.end()) {
    if (all.size() < kListingsKept)
      it = all.emplace(all.end());
    else
      it = std::min_element(all.begin(), all.end(), [](const DirListing& a, const DirListing& b) {
        return a.last_use < b.last_use;
      });
  }
  if (volume ? !ReadVolumeListing(dir, *volume, inner, &*it) : !ReadListing(dir, &*it)) {
    all.erase(it);
    return nullptr;
  }
  it->last_use = ++g_dos().listing_uses;
  return &*it;
}

// The layer's own change to dir: its listing (under any path) is read again
// at the next use, whatever its timestamps say.
void Changed(const std::string& dir) {
  struct stat st;
  bool known = stat(dir.c_str(), &st) == 0;
  auto& all = g_dos().listings;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [&](const DirListing& l) {
                             return l.dir == dir ||
                                    (known && l.dev == st.st_dev && l.ino == st.st_ino);
                           }),
            all.end());
}

// The entry a DOS name refers to, in the order told in dos.h.
const DosName* MatchName(const DirListing& l, std::string_view name) {
  std::string key(name);
  if (auto it = l.by_dos.find(key); it != l.by_dos.end()) return &l.entries[it->second];
  auto real = std::lower_bound(l.entries.begin(), l.entries.end(), name,
                               [](const DosName& e, std::string_view n) { return e.real < n; });
  if (real != l.entries.end() && real->real == name) return &*real;
  key = UpperCase(name);
  if (auto it = l.by_dos.find(key); it != l.by_dos.end()) return &l.entries[it->second];
  if (auto it = l.by_upper_real.find(key); it != l.by_upper_real.end())
    return &l.entries[it->second];
  return nullptr;
}

// The real name in dir of one path part, or false.
bool FindName(const std::string& dir, std::string_view part, std::string* real) {
  struct stat st;
  // A text that is no upper-case 8.3 name can only be a real name or a
  // case-insensitive one: an exact hit needs no listing.
  if (!IsUpperDosName(part) && lstat(Join(dir, part).c_str(), &st) == 0) {
    *real = part;
    return true;
  }
  const DirListing* l = Listing(dir);
  if (!l) return false;
  const DosName* e = MatchName(*l, part);
  if (!e) return false;
  *real = e->real;
  return true;
}

std::string NewName(std::string_view given) {
  std::string out(given);
  if (!HasLower(out))
    for (char& c : out) c = Lower(c);
  return out;
}

// Walks a DOS path. On success *real is the Linux path of the entry it names
// (*exists) or of the entry that creating it would make. Returns 0, or 3 for a
// missing directory part, a drive letter, or an invalid new name.
//
// A path that ends in a volume's file taken as a directory (the current
// directory, ".", ".." or a separator after its name) gives that file's path
// with a "/" after it: the volume's top, never the Linux file under it.
int Resolve(std::string_view path, std::string* real, bool* exists) {
  if (path.empty() || HasDrive(path)) return ioerr::kPathNotFound;
  std::string cur = IsSep(path[0]) ? "/" : Cwd();
  bool trailing_sep = IsSep(path.back());
  bool named = false;  // the walk ended on a name, not on a directory form
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSep(path[end])) ++end;
    std::string_view part = path.substr(pos, end - pos);
    bool last = end >= path.size() && !trailing_sep;
    pos = end + 1;
    if (part.empty()) continue;
    if (part == ".") {
      named = false;
      continue;
    }
    if (part == "..") {
      cur = Parent(cur);
      named = false;
      continue;
    }
    named = last;
    std::string name;
    if (!FindName(cur, part, &name)) {
      if (!last || HasWild(part)) return ioerr::kPathNotFound;
      *real = Join(cur, NewName(part));
      *exists = false;
      return 0;
    }
    cur = Join(cur, name);
    if (!last && !IsDir(cur)) return ioerr::kPathNotFound;
  }
  *real = cur;
  *exists = true;
  if (!named && Mount(cur)) *real += '/';
  return 0;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

uint32_t Clamp32(off_t v) {
  return v > off_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(v);
}

uint32_t PackedLocalTime(time_t t) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return PackTime({kDosEpochYear, 1, 1, 0, 0, 0});
  int year = tm.tm_year + 1900;
  if (year < kDosEpochYear) return PackTime({kDosEpochYear, 1, 1, 0, 0, 0});
  if (year > kDosLastYear) return PackTime({kDosLastYear, 12, 31, 23, 59, 58});
  return PackTime({static_cast<uint16_t>(year), static_cast<uint16_t>(tm.tm_mon + 1),
                   static_cast<uint16_t>(tm.tm_mday), static_cast<uint16_t>(tm.tm_hour),
                   static_cast<uint16_t>(tm.tm_min), static_cast<uint16_t>(tm.tm_sec)});
}

// What a search record tells of an entry.
struct EntryInfo {
  bool dir = false, read_only = false;
  uint64_t size = 0;
  uint32_t time = 0;
};

// The entry at a Linux path or in a volume. A volume's top is a directory; so
// is a claimed file when packs_as_dirs (the search takes directories).
bool Inspect(const std::string& path, bool packs_as_dirs, EntryInfo* info) {
  std::string inner;
  if (MountedVolume* m = VolumeAt(path, &inner)) {
    VolumeEntry e;
    if (!inner.empty() && !m->volume->Stat(inner, e)) return false;
    *info = {inner.empty() || e.dir, true, e.dir ? 0 : e.size, e.time};
    return true;
  }
  struct stat st;
  if (!StatEntry(path, &st)) return false;
  bool dir = S_ISDIR(st.st_mode) || (packs_as_dirs && S_ISREG(st.st_mode) && Claimed(path));
  *info = {dir, ReadOnly(st), dir ? 0 : static_cast<uint64_t>(st.st_size),
           PackedLocalTime(st.st_mtime)};
  return true;
}

// Takes the next found entry that still exists and whose attributes the mask
// admits into the record.
bool NextEntry(SearchRec* rec) {
  while (rec->next < rec->found.size()) {
    const DosName& e = rec->found[rec->next++];
    std::string path = e.real == "."    ? rec->dir
                       : e.real == ".." ? Parent(rec->dir)
                                        : Join(rec->dir, e.real);
    EntryInfo info;
    if (!Inspect(path, (rec->mask_attr & faDirectory) != 0 || e.real == ".", &info)) continue;
    bool hidden = e.real[0] == '.' && e.real != "." && e.real != "..";
    uint8_t attr = static_cast<uint8_t>(
        (info.dir ? faDirectory : 0) | (info.read_only ? faReadOnly : 0) | (hidden ? faHidden : 0));
    if (attr & (faHidden | faSysFile | faDirectory) & ~rec->mask_attr) continue;
    rec->Attr = attr;
    rec->Time = info.time;
    rec->Size = static_cast<uint32_t>(std::min<uint64_t>(info.size, UINT32_MAX));
    rec->Name = e.dos;
    return true;
  }
  return false;
}

bool IsFree(const DosFile& f) {
  return f.fd < 0 && !f.bytes;
}

DosFile* FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || handle >= kFirstFileHandle + kMaxOpenFiles) return nullptr;
  DosFile& f = g_dos().files[handle - kFirstFileHandle];
  return IsFree(f) ? nullptr : &f;
}

// Opens path (already checked) into a free handle. Refuses anything that
// turns out not to be a regular file; O_NONBLOCK keeps a FIFO from hanging.
int OpenHandle(const std::string& path, int flags, int not_regular_error, uint16_t* handle,
               mode_t perms = 0666) {
  auto slot = std::find_if(g_dos().files.begin(), g_dos().files.end(), IsFree);
  if (slot == g_dos().files.end()) return ioerr::kTooManyFiles;
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, perms);
  if (fd < 0) return ErrnoToDos(errno, ioerr::kAccessDenied);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return not_regular_error;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  slot->fd = fd;
  *handle = static_cast<uint16_t>(kFirstFileHandle + (slot - g_dos().files.begin()));
  return 0;
}

// Opens a volume's file, read whole, into a free handle.
int OpenVolumeFile(const MountedVolume& m, const std::string& inner, uint16_t* handle) {
  auto slot = std::find_if(g_dos().files.begin(), g_dos().files.end(), IsFree);
  if (slot == g_dos().files.end()) return ioerr::kTooManyFiles;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!m.volume->Read(inner, *bytes, g_dos().volume_error)) return ioerr::kCrcError;
  slot->bytes = std::move(bytes);
  slot->pos = 0;
  *handle = static_cast<uint16_t>(kFirstFileHandle + (slot - g_dos().files.begin()));
  return 0;
}

// Whether a Linux path lies in a volume: nothing there may change.
bool InVolume(const std::string& path) {
  std::string inner;
  return VolumeAt(path, &inner) != nullptr;
}

}  // namespace

void CloseDosFiles(DosState& dos) {
  for (DosFile& f : dos.files) {
    if (f.fd >= 0) close(f.fd);
    f = DosFile{};
  }
}

void ResetDos() {
  CloseDosFiles(g_dos());
  g_dos() = DosState{};
}

// ---------------------------------------------------------------------------
// Directory search

bool DosWildMatch(std::string_view pattern, std::string_view name) {
  // Both sides as the 11 characters of a DOS directory entry, blank-padded;
  // "." and ".." are names without an extension.
  auto fcb = [](std::string_view s, bool is_pattern) {
    std::string out(11, ' ');
    size_t dot = (s == "." || s == "..") ? std::string_view::npos : s.find('.');
    std::string_view parts[2] = {s.substr(0, dot),
                                 dot == std::string_view::npos ? "" : s.substr(dot + 1)};
    for (int p = 0; p < 2; ++p) {
      size_t at = p == 0 ? 0 : 8, len = p == 0 ? 8 : 3;
      for (size_t i = 0; i < len && i < parts[p].size(); ++i) {
        if (is_pattern && parts[p][i] == '*') {
          std::fill(out.begin() + static_cast<ptrdiff_t>(at + i),
                    out.begin() + static_cast<ptrdiff_t>(at + len), '?');
          break;
        }
        out[at + i] = Upper(parts[p][i]);
      }
    }
    return out;
  };
  std::string p = fcb(pattern, true), n = fcb(name, false);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

int DosFindFirst(std::string_view mask, uint8_t attr, SearchRec* rec) {
  *rec = SearchRec{};
  rec->mask_attr = attr;
  while (!mask.empty() && mask.back() == ' ') mask.remove_suffix(1);
  size_t cut = mask.find_last_of("/\\");
  std::string_view dir_part = cut == std::string_view::npos ? "" : mask.substr(0, cut + 1);
  std::string_view pattern = mask.substr(dir_part.size());
  bool exists = true;
  if (HasDrive(mask)) return g_dos().DosError = ioerr::kPathNotFound;
  if (dir_part.empty()) {
    rec->dir = Cwd();
  } else if (Resolve(dir_part, &rec->dir, &exists) != 0 || !exists || !IsDir(rec->dir)) {
    return g_dos().DosError = ioerr::kPathNotFound;
  }
  rec->dir = WithoutTrailingSlash(rec->dir);
  const DirListing* list = Listing(rec->dir);
  if (!list) return g_dos().DosError = ioerr::kPathNotFound;

  bool wild = HasWild(pattern);
  if (rec->dir != "/") {
    for (std::string_view dots : {".", ".."})
      if (wild ? DosWildMatch(pattern, dots) : pattern == dots)
        rec->found.push_back({std::string(dots), std::string(dots)});
  }
  if (wild) {
    for (const DosName& e : list->entries)
      if (DosWildMatch(pattern, e.dos)) rec->found.push_back(e);
  } else if (const DosName* e = MatchName(*list, pattern)) {
    rec->found.push_back(*e);
  }
  if (NextEntry(rec)) return g_dos().DosError = 0;
  return g_dos().DosError = wild ? ioerr::kNoMoreFiles : ioerr::kFileNotFound;
}

int DosFindNext(SearchRec* rec) {
  return g_dos().DosError = NextEntry(rec) ? 0 : ioerr::kNoMoreFiles;
}

// ---------------------------------------------------------------------------
// Files by handle

int DosOpen(std::string_view path, uint8_t mode, uint16_t* handle) {
  if (int e = TakeFault(DosOp::Open); e >= 0) return e;
  if (mode > kOpenReadWrite) return ioerr::kInvalidAccessCode;
  std::string real;
  bool exists = false;
  if (int e = Resolve(path, &real, &exists)) return e;
  std::string inner;
  if (const MountedVolume* m = VolumeAt(real, &inner)) {
    VolumeEntry e;
    if (inner.empty()) return ioerr::kAccessDenied;  // the volume's top
    if (!exists || !m->volume->Stat(inner, e)) return ioerr::kFileNotFound;
    if (e.dir) return ioerr::kAccessDenied;
    if (mode != kOpenRead) return ioerr::kDiskWriteProtected;
    return OpenVolumeFile(*m, inner, handle);
  }
  struct stat st;
  if (!exists || stat(real.c_str(), &st) != 0) return ioerr::kFileNotFound;
  if (S_ISDIR(st.st_mode)) return ioerr::kAccessDenied;
  if (!S_ISREG(st.st_mode)) return ioerr::kFileNotFound;
  // Checked here rather than left to open(): root may write anything.
  if (mode != kOpenRead && ReadOnly(st)) return ioerr::kAccessDenied;
  static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  return OpenHandle(real, kFlags[mode], ioerr::kFileNotFound, handle);
}

int DosCreate(std::string_view path, uint16_t* handle, uint32_t perms) {
  if (int e = TakeFault(DosOp::Create); e >= 0) return e;
  std::string real;
  bool exists = false;
  if (int e = Resolve(path, &real, &exists)) return e;
  if (InVolume(real)) return ioerr::kDiskWriteProtected;
  struct stat st;
  if (exists && stat(real.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ReadOnly(st)))
    return ioerr::kAccessDenied;
  if (!exists) Changed(Parent(real));
  return OpenHandle(real, O_RDWR | O_CREAT | O_TRUNC, ioerr::kAccessDenied, handle,
                    static_cast<mode_t>(perms & 07777));
}

int DosRead(uint16_t handle, void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  ++g_dos().read_calls;
  if (int e = TakeFault(DosOp::Read); e >= 0) return e;
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  if (f->bytes) {
    uint64_t left = f->pos < f->bytes->size() ? f->bytes->size() - f->pos : 0;
    *done = static_cast<uint16_t>(std::min<uint64_t>(count, left));
    std::copy_n(f->bytes->data() + f->pos, *done, static_cast<uint8_t*>(buf));
    f->pos += *done;
    return 0;
  }
  auto* p = static_cast<char*>(buf);
  while (*done < count) {
    ssize_t n = read(f->fd, p + *done, count - *done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EBADF ? ioerr::kAccessDenied : ioerr::kDiskReadError;
    }
    *done = static_cast<uint16_t>(*done + n);
  }
  return 0;
}

int DosWrite(uint16_t handle, const void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  if (int e = TakeFault(DosOp::Write); e >= 0) return e;
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  if (f->bytes) return ioerr::kAccessDenied;  // open for reading only
  if (count == 0) {
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd, pos) != 0)
      return errno == EINVAL || errno == EBADF ? ioerr::kAccessDenied : ioerr::kDiskWriteError;
    return 0;
  }
  const auto* p = static_cast<const char*>(buf);
  while (*done < count) {
    ssize_t n = write(f->fd, p + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return errno == EBADF ? ioerr::kAccessDenied : ioerr::kDiskWriteError;
    }
    *done = static_cast<uint16_t>(*done + n);
  }
  return 0;
}

int DosSeek(uint16_t handle, uint32_t pos) {
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  if (f->bytes) {
    f->pos = pos;
    return 0;
  }
  return lseek(f->fd, static_cast<off_t>(pos), SEEK_SET) < 0 ? ioerr::kDiskReadError : 0;
}

int DosFilePos(uint16_t handle, uint32_t* pos) {
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  if (f->bytes) {
    *pos = static_cast<uint32_t>(std::min<uint64_t>(f->pos, UINT32_MAX));
    return 0;
  }
  off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return ioerr::kDiskReadError;
  *pos = Clamp32(at);
  return 0;
}

int DosFileSize(uint16_t handle, uint32_t* size) {
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  if (f->bytes) {
    *size = static_cast<uint32_t>(std::min<uint64_t>(f->bytes->size(), UINT32_MAX));
    return 0;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) return ioerr::kDiskReadError;
  *size = Clamp32(st.st_size);
  return 0;
}

int DosClose(uint16_t handle) {
  DosFile* f = FileOf(handle);
  if (!f) return ioerr::kInvalidHandle;
  int fd = f->fd;
  *f = DosFile{};
  int fault = TakeFault(DosOp::Close);
  int rc = fd < 0 ? 0 : close(fd);
  if (fault >= 0) return fault;
  return rc == 0 ? 0 : ErrnoToDos(errno, ioerr::kDiskWriteError);
}

// ---------------------------------------------------------------------------
// Files by name

int DosDelete(std::string_view path) {
  if (int e = TakeFault(DosOp::Delete); e >= 0) return e;
  std::string real;
  bool exists = false;
  if (int e = Resolve(path, &real, &exists)) return e;
  if (InVolume(real)) return exists ? ioerr::kDiskWriteProtected : ioerr::kFileNotFound;
  struct stat st;
  if (!exists || !StatEntry(real, &st)) return ioerr::kFileNotFound;
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) return ioerr::kAccessDenied;
  Changed(Parent(real));
  return unlink(real.c_str()) == 0 ? 0 : ErrnoToDos(errno, ioerr::kAccessDenied);
}

namespace {

// The source of a rename: 0 and its Linux path, or the error.
int RenameSource(std::string_view from, std::string* src) {
  bool exists = false;
  if (int e = Resolve(from, src, &exists)) return e;
  return exists ? 0 : ioerr::kFileNotFound;
}

int RenamePaths(const std::string& src, const std::string& dst, bool dst_exists) {
  if (InVolume(src) || InVolume(dst)) return ioerr::kDiskWriteProtected;
  if (dst_exists) return ioerr::kAccessDenied;
  Changed(Parent(src));
  Changed(Parent(dst));
  return rename(src.c_str(), dst.c_str()) == 0 ? 0 : ErrnoToDos(errno, ioerr::kAccessDenied);
}

}  // namespace

int DosRename(std::string_view from, std::string_view to) {
  if (int e = TakeFault(DosOp::Rename); e >= 0) return e;
  std::string src, dst;
  bool dst_exists = false;
  if (int e = RenameSource(from, &src)) return e;
  if (int e = Resolve(to, &dst, &dst_exists)) return e;
  return RenamePaths(src, dst, dst_exists);
}

int DosRenameToReal(std::string_view from, const std::string& to_real) {
  if (int e = TakeFault(DosOp::Rename); e >= 0) return e;
  std::string src;
  if (int e = RenameSource(from, &src)) return e;
  struct stat st;
  return RenamePaths(src, to_real, lstat(to_real.c_str(), &st) == 0);
}

int DosRealPath(std::string_view path, std::string* real) {
  bool exists = false;
  return Resolve(path, real, &exists);
}

// ---------------------------------------------------------------------------
// Current directory, memory

std::string DosGetCurDir() {
  return Cwd();
}

int DosChDir(std::string_view path) {
  std::string real;
  bool exists = false;
  if (Resolve(path, &real, &exists) != 0 || !exists || !IsDir(real)) return ioerr::kPathNotFound;
  std::string inner;
  if (VolumeFolder(real, &inner)) {
    g_dos().cwd = WithoutTrailingSlash(real);
    return 0;
  }
  // Entering takes search and read permission: the caller's, as the kernel
  // grants it, and the owner's too, since the kernel lets root in anywhere.
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || (st.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR) ||
      faccessat(AT_FDCWD, real.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
    return ioerr::kAccessDenied;
  g_dos().cwd = real;
  return 0;
}

uint32_t DosMaxAvail() {
  return g_pc().max_avail;
}

// ---------------------------------------------------------------------------
// Helpers of the run time's Dos unit

void FSplit(std::string_view path, std::string* dir, std::string* name, std::string* ext) {
  size_t cut = path.find_last_of("\\/:");
  cut = cut == std::string_view::npos ? 0 : cut + 1;
  std::string_view rest = path.substr(cut);
  size_t dot = rest.find('.');
  *dir = path.substr(0, std::min(cut, kDirStrLen));
  *name = rest.substr(0, std::min(dot, kNameStrLen));
  *ext = dot == std::string_view::npos ? std::string() : std::string(rest.substr(dot, kExtStrLen));
}

uint32_t PackTime(const DateTime& dt) {
  uint32_t date = static_cast<uint32_t>((dt.Year - kDosEpochYear) << 9 | dt.Month << 5 | dt.Day);
  uint32_t time = static_cast<uint32_t>(dt.Hour << 11 | dt.Min << 5 | dt.Sec / 2);
  return date << 16 | time;
}

DateTime UnpackTime(uint32_t packed) {
  DateTime dt;
  dt.Year = static_cast<uint16_t>((packed >> 25) + kDosEpochYear);
  dt.Month = static_cast<uint16_t>(packed >> 21 & 0x0F);
  dt.Day = static_cast<uint16_t>(packed >> 16 & 0x1F);
  dt.Hour = static_cast<uint16_t>(packed >> 11 & 0x1F);
  dt.Min = static_cast<uint16_t>(packed >> 5 & 0x3F);
  dt.Sec = static_cast<uint16_t>((packed & 0x1F) * 2);
  return dt;
}

void DosFailNext(DosOp op, int error, int count, int after) {
  g_dos().faults[static_cast<size_t>(op)] = {after, count, error};
}

}  // namespace pc

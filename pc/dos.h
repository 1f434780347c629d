// The emulated DOS file services: directory search, file handles, delete,
// rename, the current directory and the largest free memory block, over a
// Linux file system made to look like a DOS drive.
//
// Names. Every entry of a Linux directory gets a DOS name, unique in its
// directory and kept for the run: a valid 8.3 name shows upper-cased; any other
// name (too long, several dots, a leading dot, a character DOS forbids,
// non-ASCII, or a name that only differs by case from one already holding its
// upper-case form) shows as an alias in the style of long-name file systems,
// "LONGNA~1.ANS". A name already written in upper case claims its own name
// before a lower- or mixed-case twin does; the twin gets the alias.
//
// Resolving a name the program passes, one path part at a time, in this order:
// the entry whose DOS name is exactly that text; the entry whose real name is
// exactly that text; the entry whose DOS name is the text upper-cased; the
// first entry whose real name equals it ignoring case. "\" and "/" both
// separate parts; "." and ".." work as in DOS; a drive letter ("C:") names no
// drive here, so a path that carries one is never found (error 3).
//
// New names. A name the program creates (create, or the new name of a rename)
// that matches no entry is made as given, except that a name without any
// lower-case letter, the way DOS programs write names, is made in lower case:
// "NEW.ANS" becomes "new.ans", "MyPic.ans" stays as it is.
//
// Order. A search returns "." and ".." first (in every directory but "/"),
// then the entries sorted by the bytes of their real names: the Linux listing
// order changes between calls, DOS order is fixed.
//
// Listings. A directory is read again only when it may have changed: when its
// identity or modification time differs from the listing's, when the listing
// was read within a few seconds of that time (a change in the same timestamp
// tick leaves the time as it was), or after this layer changed it itself. So
// opening one file of a big directory by its DOS name costs the same as in a
// small one.
//
// The current directory is the layer's own (an absolute Linux path, taken from
// the process at first use); the process's working directory is never
// changed, and every path handed to Linux is absolute.
//
// Volumes. A program may hand this layer a volume opener: then a regular file
// it claims (a pack, by its name) is also a read-only directory. A path that
// goes on below such a file, a change of directory into it and a search in
// it open the file as a volume, and its entries get DOS names, search records
// and read-only handles as a Linux directory's do; every change inside it
// (create, write, delete, rename to or from it) is refused with error 150,
// the write-protected disk's. A search that takes directories sees a claimed
// file as a directory, one that does not as the file it is. A volume file
// that cannot be read whole (damaged, refused, too large) fails to open with
// error 154, the message left in volume_error.
//
// Results are DOS and run-time error numbers (pc/runtime.h, ioerr): 0 on
// success. Nothing here prints anything.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pc/machine.h"

namespace pc {

// Attribute bits of a directory entry and of a search's attribute mask.
constexpr uint8_t faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08,
                  faDirectory = 0x10, faArchive = 0x20, faAnyFile = 0x3F;

// DOS open modes (the low bits of function 3Dh's AL).
constexpr uint8_t kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2;

// DOS gives a process 20 handles; the first five are the standard devices.
constexpr uint16_t kFirstFileHandle = 5;
constexpr int kMaxOpenFiles = 15;

// The run time's path string types: DirStr, NameStr and ExtStr (with its dot).
constexpr size_t kDirStrLen = 67, kNameStrLen = 8, kExtStrLen = 4;

// One entry of a listed directory: its Linux name and the DOS name shown for it.
struct DosName {
  std::string real;
  std::string dos;
};

// A directory's entries with their DOS names, sorted by real name, as last
// read. It serves lookups while the directory keeps its identity and
// modification time and was read clearly after that time: a change made in the
// same timestamp tick as the one before it leaves the time as it was.
struct DirListing {
  std::string dir;  // Linux path
  uint64_t dev = 0, ino = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  bool settled = false;    // read long enough after the last change to be trusted
  uint64_t volume_id = 0;  // the opening of the volume it was read from; 0: Linux
  uint64_t last_use = 0;   // for dropping the least recently used
  std::vector<DosName> entries;
  // Indexes into entries: by DOS name, and by upper-cased real name (the
  // first entry in order).
  std::unordered_map<std::string, uint32_t> by_dos, by_upper_real;
};

// The search record of find first / find next.
struct SearchRec {
  uint8_t Attr = 0;
  uint32_t Time = 0;  // packed DOS date (high word) and time (low word), local time
  uint32_t Size = 0;  // clamped to 32 bits; 0 for a directory
  std::string Name;   // the DOS name, at most 12 characters

  // The search in progress: the directory searched (a Linux path), the entries
  // whose names matched, taken at find first, and the next one to look at.
  std::string dir;
  std::vector<DosName> found;
  size_t next = 0;
  uint8_t mask_attr = 0;
};

// One entry of a volume folder.
struct VolumeEntry {
  std::string name;  // its real name: one path part, never "", "." or ".."
  bool dir = false;
  uint64_t size = 0;
  uint32_t time = 0;  // packed DOS date and time
};

// A read-only tree of files inside one Linux file. Paths inside it are
// relative, "/" between the parts, "" for the top.
class Volume {
 public:
  virtual ~Volume() = default;
  // The entries of a folder, in any order; false when there is no such folder.
  virtual bool List(const std::string& folder, std::vector<VolumeEntry>& out) = 0;
  // The entry at a path (not the top); false when there is none.
  virtual bool Stat(const std::string& path, VolumeEntry& out) = 0;
  // A file's bytes, whole and checked; false with a message for the user.
  virtual bool Read(const std::string& path, std::vector<uint8_t>& out, std::string& error) = 0;
};

// What a program hands the layer to open volumes: which Linux names it takes
// (by the name alone, so listings stay cheap) and how it opens one.
struct VolumeOpener {
  bool (*claims)(std::string_view name) = nullptr;
  std::unique_ptr<Volume> (*open)(const std::string& linux_path, std::string& error) = nullptr;
};

// A volume in use: the Linux file it was opened from, as it was then.
struct MountedVolume {
  std::string path;
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtime_sec = 0, mtime_nsec = 0;
  std::shared_ptr<Volume> volume;
  uint64_t id = 0;  // never the same for two openings
};

// Operations a test can make fail (DosFailNext).
enum class DosOp : uint8_t { Open, Create, Read, Write, Close, Delete, Rename, kCount };

struct DosFault {
  int after = 0;  // calls that succeed before the failures
  int count = 0;  // how many calls still fail
  int error = 0;  // what they return
};

struct DosFile {
  int fd = -1;  // -1: the handle is free, or holds a volume's file
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // a volume's file, read whole
  uint64_t pos = 0;
};

struct DosState {
  // Status of the last find first / find next: 0, 2 (no such name), 3 (no
  // such directory) or 18 (no more entries, or a pattern that matched none).
  int DosError = 0;
  // The current directory, an absolute Linux path; empty until first used.
  std::string cwd;
  std::array<DosFile, kMaxOpenFiles> files{};
  // The DOS names given so far, per directory (Linux path): real name -> DOS
  // name. Entries that have gone from the directory give their names up.
  std::map<std::string, std::map<std::string, std::string>> names;
  // The directories read most recently; how many times one has been read.
  std::vector<DirListing> listings;
  uint64_t listing_uses = 0, dir_reads = 0;
  std::array<DosFault, static_cast<size_t>(DosOp::kCount)> faults{};
  // Calls of DosRead so far, for tests that bound how much a reader reads.
  uint64_t read_calls = 0;
  // Volumes: how they are opened, which are open, and why the last volume
  // file that failed to open did so.
  VolumeOpener opener;
  std::vector<MountedVolume> volumes;
  uint64_t volume_ids = 0;
  std::string volume_error;
};

// The DOS state of the current machine.
inline DosState& g_dos() {
  return Record<DosState>();
}

// Closes every open handle and starts over with a fresh state.
void ResetDos();
// Closes every handle still open in `dos` (a machine going away).
void CloseDosFiles(DosState& dos);

// ---------------------------------------------------------------------------
// Directory search (functions 4Eh and 4Fh)

// Searches for the entries matching mask (an optional directory part, then a
// name with wildcards) whose hidden, system and directory bits all lie in
// attr. Fills rec with the first one. Returns the status, also left in
// g_dos.DosError: 0, 3 when the directory part names no directory, 18 when a
// wildcard pattern matches nothing, 2 when a plain name does not exist.
int DosFindFirst(std::string_view mask, uint8_t attr, SearchRec* rec);
// The next entry of the search: 0, or 18 at the end.
int DosFindNext(SearchRec* rec);

// DOS wildcard matching of a name against a pattern, ignoring case: "*" fills
// the rest of the name or extension part with "?", and "?" matches one
// character, or none at the end of a part; a pattern without a dot matches
// only names without an extension ("*.*" matches every name).
bool DosWildMatch(std::string_view pattern, std::string_view name);

// ---------------------------------------------------------------------------
// Files by handle

// Opens an existing regular file in mode kOpenRead, kOpenWrite or
// kOpenReadWrite. Errors: 2 missing or not a regular file (a FIFO or device
// would block), 3 no such directory, 4 no free handle, 5 a directory, or
// writing asked for and the owner has no write permission, 12 a bad mode.
int DosOpen(std::string_view path, uint8_t mode, uint16_t* handle);
// Creates a file, or truncates an existing one, open for reading and writing.
// A new file gets the Linux permission bits `perms` less the umask (an
// existing one keeps its own). Errors: 3 no such directory or an invalid new
// name, 4, 5 a directory, a read-only file or anything else that is not a
// regular file.
int DosCreate(std::string_view path, uint16_t* handle, uint32_t perms = 0666);
// Reads up to count bytes; *done < count only at the end of the file.
// Errors: 5 a handle not open for reading, 6, 100.
int DosRead(uint16_t handle, void* buf, uint16_t count, uint16_t* done);
// Writes count bytes. A full disk is not an error, as in DOS: the write stops
// short and *done tells how far it got. Writing 0 bytes sets the end of the
// file at the current position. Errors: 5 not open for writing, 6, 101.
int DosWrite(uint16_t handle, const void* buf, uint16_t count, uint16_t* done);
// Sets the position from the start of the file; past the end is allowed.
int DosSeek(uint16_t handle, uint32_t pos);
int DosFilePos(uint16_t handle, uint32_t* pos);
int DosFileSize(uint16_t handle, uint32_t* size);
// Closes the handle; it is free afterwards even when an error is returned.
int DosClose(uint16_t handle);

// ---------------------------------------------------------------------------
// Files by name

// Deletes a file. Errors: 2 missing, 3, 5 a directory or a read-only file.
int DosDelete(std::string_view path);
// Renames or moves an entry within one file system. Errors: 2 no such source,
// 3 no such directory or an invalid new name, 5 the destination exists,
// 17 another file system (as DOS answers for another drive).
int DosRename(std::string_view from, std::string_view to);
// As DosRename, to an exact absolute Linux path: the way to give an entry a
// real name that no DOS name stands for.
int DosRenameToReal(std::string_view from, const std::string& to_real);
// The Linux path a DOS path stands for: of the existing entry it names, or of
// the entry that creating it would make. Returns 0, or 3 when a directory
// part does not exist (or a drive letter is given, or the new name is invalid).
int DosRealPath(std::string_view path, std::string* real);

// ---------------------------------------------------------------------------
// Current directory, memory

// The current directory as an absolute Linux path.
std::string DosGetCurDir();
// Changes the current directory. Error 3 when the path names no directory, 5
// when the caller may not enter and read it (or its owner may not).
int DosChDir(std::string_view path);
// The largest free memory block in bytes (g_pc.max_avail: tests may lower it).
uint32_t DosMaxAvail();

// ---------------------------------------------------------------------------
// Helpers of the run time's Dos unit

// Splits a path into the directory (up to and including the last "\", "/" or
// ":"), the name (up to the first dot after that) and the extension (from
// that dot), each cut to its string type's length.
void FSplit(std::string_view path, std::string* dir, std::string* name, std::string* ext);

struct DateTime {
  uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
uint32_t PackTime(const DateTime& dt);
DateTime UnpackTime(uint32_t packed);

// ---------------------------------------------------------------------------
// Fault injection for tests: after `after` more calls of op that work, the
// next count calls fail with error and change nothing (a failed Close frees
// the handle all the same). A failed Write writes nothing and reports 0 bytes
// done; with error 0 that is a full disk.
void DosFailNext(DosOp op, int error, int count = 1, int after = 0);

}  // namespace pc

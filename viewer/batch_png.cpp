/*
 * Plans and runs the export of many screen files to PNG pictures in one output directory.
 * PlanBatch turns the arguments into BatchItems, each a source with a target relative to the
 * output directory or a failure; a target that leaves the directory or repeats an earlier one
 * becomes a failure. RunBatchPng loads the font, plans, orders the items largest file first and
 * hands them to worker threads that claim indexes from a shared atomic counter, so each item is
 * touched by one thread and its notes go into a slot of its own. The main thread waits on the
 * shared Progress, redraws the progress line, joins the workers, then reports in plan order.
 */
#include "viewer/batch_png.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "pc/machine.h"
#include "pc/runtime.h"
#include "viewer/files.h"
#include "viewer/png_out.h"

namespace viewer {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often the progress line is redrawn while the workers draw.
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// The picture's name for a file's name: its extension (if any) becomes .png.
std::string PngName(const fs::path& relative) {
  // replace_extension acts on a copy and swaps only the last extension: "a.ans" gives "a.png",
  // "x.tar.ans" gives "x.tar.png", "sub/b" gives "sub/b.png".
  fs::path name = relative;
  return name.replace_extension(".png").string();
}

// The name a listed file (a directory's file or a pack's member) gets: its
// own name, or with `keep_path` its path below what was listed.
std::string ListedName(const std::string& listed, const std::string& arg, bool keep_path) {
  // A pack member keeps its path inside the pack; another file keeps its path relative to the
  // argument. With arg "art" and listed "art/sub/a.ans", keep_path gives "sub/a.ans", otherwise
  // "a.ans".
  std::string pack, member;
  if (SplitMemberPath(listed, pack, member))
    return keep_path ? member : fs::path(member).filename().string();
  return keep_path ? fs::path(listed).lexically_relative(arg).string()
                   : fs::path(listed).filename().string();
}

// Every screen file below dir, its sub-path kept, in the order of the paths' bytes.
void ListTree(const std::string& dir, std::vector<BatchItem>& items) {
  std::vector<std::string> below;
  std::error_code ec;
  // The walk stops at the first error it reports; an entry whose type cannot be read only fails
  // its own check, through its own error code, and is skipped.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && HasScreenExtension(it->path().filename().string()))
      below.push_back(it->path().lexically_relative(dir).string());
  }
  // A walk that fails leaves nothing found in the plan, only one failure for the whole directory.
  if (ec) {
    items.push_back({.source = dir, .failure = pc::Printable(dir) + ": " + ec.message()});
    return;
  }
  // Sorting makes the order independent of the order the directory is listed in.
  std::sort(below.begin(), below.end());
  for (const std::string& rel : below)
    items.push_back({.source = (fs::path(dir) / rel).string(), .target = PngName(rel)});
}

// A picture's path that stays inside the output directory.
bool InsideDir(const std::string& target) {
  // Normalising first lets "sub/../x.png" pass as "x.png", while "../x.png", an absolute path and
  // a name ending in '/' are refused.
  const fs::path p = fs::path(target).lexically_normal();
  return !p.empty() && p.is_relative() && *p.begin() != ".." && p.filename() != "";
}

// The worker threads' shared count, and the main thread's wake-up.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  // Items finished, failed ones included; guarded by mutex, so it reaches the item count exactly
  // once every item is handled.
  size_t done = 0;
};

void ShowProgress(int fd, size_t done, size_t all, Clock::duration elapsed) {
  // The rate is files per second so far and the time left is the remaining count over it: 40 of
  // 100 after 8 s is 5 files/s and 12 s left. "\r" returns to the start of the line and "\x1b[K"
  // erases what a longer earlier line left behind.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  char line[160];
  if (done == 0 || rate <= 0) {
    std::snprintf(line, sizeof line, "\rzevo: %zu of %zu files\x1b[K", done, all);
  } else {
    const double left = static_cast<double>(all - done) / rate;
    std::snprintf(line, sizeof line, "\rzevo: %zu of %zu files, %.1f files/s, %.0f s left\x1b[K",
                  done, all, rate, left);
  }
  // The line is only a view of the run: a failed write changes nothing.
  const ssize_t n = ::write(fd, line, std::char_traits<char>::length(line));
  static_cast<void>(n);
}

void ClearProgress(int fd) {
  // sizeof minus one leaves the terminating NUL out of the write.
  static constexpr char kClear[] = "\r\x1b[K";
  const ssize_t n = ::write(fd, kClear, sizeof kClear - 1);
  static_cast<void>(n);
}

}  // namespace

bool IsPngDirectory(const std::string& target) {
  std::error_code ec;
  // A trailing '/' counts even when the directory does not exist yet; the error code makes an
  // unreadable path count as no directory instead of throwing.
  return !target.empty() && (target.back() == '/' || fs::is_directory(target, ec));
}

std::vector<BatchItem> PlanBatch(const std::vector<std::string>& args, bool recursive) {
  std::vector<BatchItem> items;
  for (const std::string& arg : args) {
    std::error_code ec;
    // A pack is never walked as a directory, even with recursive.
    if (recursive && !IsPack(arg) && fs::is_directory(arg, ec)) {
      ListTree(arg, items);
      continue;
    }
    std::vector<std::string> errors;
    const std::vector<std::string> listed = ExpandPaths({arg}, errors);
    // Each error of the expansion becomes a failed item with the argument as its source.
    for (const std::string& e : errors) items.push_back({.source = arg, .failure = e});
    // The argument stood for more than itself; sub-paths are kept only then, so a single file
    // listed by name gets only its own name.
    const bool expanded = listed.size() != 1 || listed.front() != arg;
    for (const std::string& path : listed) {
      items.push_back(
          {.source = path, .target = PngName(ListedName(path, arg, recursive && expanded))});
    }
  }
  // The first item to take a normalised target keeps it; pointers into items stay valid because
  // the vector no longer grows. With "a.ans" and "a.bin" both giving "a.png", the second fails,
  // naming the first.
  std::map<std::string, const BatchItem*> taken;
  for (BatchItem& item : items) {
    if (!item.failure.empty()) continue;
    if (!InsideDir(item.target)) {
      item.failure = pc::Printable(item.source) + ": no picture name inside the output directory";
      continue;
    }
    const auto [at, fresh] =
        taken.emplace(fs::path(item.target).lexically_normal().string(), &item);
    if (!fresh)
      item.failure = pc::Printable(item.source) + ": " + pc::Printable(item.target) +
                     " is already the picture of " + pc::Printable(at->second->source) +
                     "; not written";
  }
  return items;
}

int RunBatchPng(const std::vector<std::string>& args, const std::string& dir,
                const pc::pixels::PixelArgs& pixels, int8_t blink_lock, const BatchOptions& options,
                int progress_fd, std::string& errors) {
  pc::pixels::Font font;
  std::string error;
  // The font is loaded before anything is planned, so an unusable font returns 2 with no file
  // touched.
  if (!pc::pixels::LoadFont(pixels.font, font, &error)) {
    errors += "zevo: " + pc::Printable(error) + "\n";
    return 2;
  }
  // The clock starts before planning, so the rate and the summary include it.
  const Clock::time_point start = Clock::now();
  std::vector<BatchItem> items = PlanBatch(args, options.recursive);
  if (items.empty()) {
    errors += "zevo: no screen files to draw\n";
    return 1;
  }
  // One slot per item lets each worker add notes without a lock.
  std::vector<std::vector<std::string>> notes(items.size());

  // The largest files first: a thread that took the tallest picture last
  // would keep the batch waiting while the others have nothing left to do.
  std::vector<std::pair<uintmax_t, size_t>> order;
  for (size_t i = 0; i < items.size(); ++i) {
    std::error_code ec;
    // Failed items and files whose size cannot be read sort as 0, after the rest; stable_sort
    // keeps plan order among equal sizes.
    const uintmax_t size = items[i].failure.empty() ? fs::file_size(items[i].source, ec) : 0;
    order.emplace_back(ec ? 0 : size, i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  Progress progress;
  std::atomic<size_t> next{0};
  auto work = [&] {
    // Everything this thread draws, it draws on its own machine.
    pc::MachineScope machine;
    // next++ is an atomic fetch-add, so every index goes to exactly one thread, and a thread stops
    // at its first index past the end.
    for (size_t k = next++; k < order.size(); k = next++) {
      const size_t i = order[k].second;
      BatchItem& item = items[i];
      if (item.failure.empty()) {
        const fs::path target = fs::path(dir) / item.target;
        std::error_code ec;
        // Creates the sub-directories that kept sub-paths need.
        fs::create_directories(target.parent_path(), ec);
        std::error_code same_ec;
        if (ec)
          item.failure =
              pc::Printable(target.parent_path().string()) + ": " + ec.message() + "; not written";
        else if (fs::equivalent(item.source, target, same_ec))
          item.failure = pc::Printable(item.source) + ": the picture would replace the file itself";
        else
          WriteFilePng(item.source, target.string(), font, pixels, blink_lock, notes[i],
                       item.failure, options.width);
      }
      {
        // Counting under the mutex, and counting failures too, lets the waiting thread see done
        // reach the item count; the notify comes after the lock is released.
        std::lock_guard lock(progress.mutex);
        ++progress.done;
      }
      progress.changed.notify_one();
    }
  };
  // hardware_concurrency may return 0, and the clamp then makes it 1; the clamp also caps threads
  // at the item count, so -j 8 with 3 files starts 3.
  unsigned jobs = options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
  jobs = static_cast<unsigned>(std::clamp<size_t>(jobs, 1, std::max<size_t>(items.size(), 1)));
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
  {
    std::unique_lock lock(progress.mutex);
    while (progress.done < items.size()) {
      // Wakes on each finished item or every 250 ms, so the line is redrawn even while a long file
      // is drawn; the predicate ends the wait at once when all are done.
      progress.changed.wait_for(lock, kProgressEvery,
                                [&] { return progress.done == items.size(); });
      if (progress_fd >= 0)
        ShowProgress(progress_fd, progress.done, items.size(), Clock::now() - start);
    }
  }
  for (std::thread& t : workers) t.join();
  if (progress_fd >= 0) ClearProgress(progress_fd);

  size_t failed = 0;
  // Notes and failures follow plan order, not finishing order, so the report is the same whatever
  // the thread count.
  for (size_t i = 0; i < items.size(); ++i) {
    for (const std::string& note : notes[i])
      errors += "zevo: " + pc::Printable(items[i].source) + ": " + note + "\n";
    failed += !items[i].failure.empty();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char summary[200];
  // For 5 files with 1 failure this reads "5 files: 4 written, 1 failed, in 0.42 s".
  std::snprintf(summary, sizeof summary, "%zu %s: %zu written, %zu failed, in %.2f s", items.size(),
                items.size() == 1 ? "file" : "files", items.size() - failed, failed, seconds);
  errors += "zevo: " + std::string(summary) + " (" + pc::Printable(dir) + ")\n";
  for (const BatchItem& item : items)
    if (!item.failure.empty()) errors += "zevo: failed: " + item.failure + "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace viewer

// --png into a directory: many screen files drawn as PNG pictures, one per
// file named after it, on several worker threads, each drawing on a machine
// of its own. A file that fails never stops the others; the pictures are the
// same bytes whatever the number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pixels/pixel_args.h"

namespace viewer {

// The most worker threads -j takes.
constexpr unsigned kMaxBatchJobs = 256;

struct BatchOptions {
  std::string output_dir = {};  // --output-dir=DIR
  bool recursive = false;       // -r, --recursive: directories with everything below them
  unsigned jobs = 0;            // -j N, --jobs=N; 0: one per core
  int width = 0;                // --width=N: ANSI and BIN files drawn this wide
};

// One file of the export: where it is read, the picture's path under the
// output directory, and, when it cannot be made, why.
struct BatchItem {
  std::string source = {};
  std::string target = {};  // relative to the output directory
  std::string failure = {};
};

// The files the arguments name, in order, with their pictures' names: a file
// stands for itself (FILE.ans gives FILE.png); a directory gives its screen
// files as --view takes them (with `recursive` every screen file below it,
// the sub-paths kept), a zip pack its screen members. A name an earlier file
// already took is a failure of the later one; so is a directory that cannot
// be listed.
std::vector<BatchItem> PlanBatch(const std::vector<std::string>& args, bool recursive);

// Whether --png's target asks for the export into a directory: it ends in
// '/' or is a directory.
bool IsPngDirectory(const std::string& target);

// Draws every planned file into `dir` on the threads the options ask for.
// The progress line goes to progress_fd when it is not -1 (a terminal),
// redrawn in place and cleared at the end; each file's notes, the failures
// with their reasons and the summary are added to errors. Returns the exit
// code: 0; 1 when any file failed; 2 for an unusable font.
int RunBatchPng(const std::vector<std::string>& args, const std::string& dir,
                const pc::pixels::PixelArgs& pixels, int8_t blink_lock, const BatchOptions& options,
                int progress_fd, std::string& errors);

}  // namespace viewer

// The file manager: a light-bar menu over the file manager page that sets the
// file mask, lists the matching files of the current directory, and copies,
// moves, renames or deletes the ones chosen in the tag list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace filemgr {

struct FileMgrState {
  std::string Mask;    // at most 12 characters; may carry trailing blanks
  std::string Action;  // name of the highlighted menu item, at most 20
  int16_t FilesTagged = 0;
  int16_t TagCount = 0;
  int16_t FileIndex = 0;  // 1..TagCount while an operation runs
  bool ConfirmEach = false;
  bool RenameAborted = false;
  uint8_t StatusRow = 25;  // the help-text row
};

// The file manager of the current machine.
inline FileMgrState& FileMgr() {
  return pc::Record<FileMgrState>();
}

// Runs until Quit is chosen.
void FileManager();
// The error box after a failed file operation: a beep, then Text and the
// category left in CopyEngine.FileErrorType, in white on red until a key.
void FileErrorBox(std::string_view text);

}  // namespace filemgr

// The screen-library reader: squeezed screen records (versions 4 and 3) drawn
// straight into text video memory, and the linked library that holds them by
// name. A record that carries a menu runs it (screens/menu.h) before the
// call returns. Malformed data ends the program through the fatal report; the
// reader never reads outside the bytes it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace screens {

using ByteSpan = std::span<const uint8_t>;

// Library image layout.
namespace sqzlib {
constexpr size_t kCountOffset = 22;
constexpr size_t kDirOffset = 46;
constexpr size_t kSlots = 100;
constexpr size_t kSlotSize = 15;
constexpr size_t kRecordsOffset = kDirOffset + kSlots * kSlotSize;  // 1546
}  // namespace sqzlib

// Error numbers and details of the reader's failures.
constexpr int kErrScreenNotFound = 2;  // "File not found"
constexpr int kErrBadSqz = 13;         // "Data invalid"
inline constexpr std::string_view kBadSqzDetail = "Invalid Saywhat SQZ Format ";
inline constexpr std::string_view kUnknownTypeDetail = "Unknown Screen Type in SQZ file.";

// The name as the directory holds it: first 8 characters, upper case, blank padded.
std::string LibraryName(std::string_view name);

// Finds `name` in the library image and draws it as PopMem does.
void PopLibMem(ByteSpan library, std::string_view name);
// Draws one screen record; the span's end bounds everything read.
void PopMem(ByteSpan record);

// The program's screens: the linked library ("KorBnr", "ModeMnu", "ViewMsg",
// "AutoMsg", "DrawDel", "GetDelay", "ZEVOHLP") and the file manager's two pages.
ByteSpan ScreenLibrary();
ByteSpan FileManagerScreen();
ByteSpan FileManagerHelpScreen();

}  // namespace screens

// The show modes: which screen files are played, and in what order. Every
// file itself is played by PlayFile, whose commands decide when the next file
// is due and whether the show ends (StopShow).
#pragma once

#include <string_view>

namespace slideshow {

// The extensions that Manual, Auto and Pick shows play, tilde-separated.
inline constexpr std::string_view kScreenExtList = ".ANS~.AVT~.ASC~.SCR~.BBS";

// True when ext (with its dot) is not empty and occurs anywhere in
// kScreenExtList: the five extensions and every shorter beginning of them.
bool IsScreenExt(std::string_view ext);
// CurFileName := name (cut to 12), CurPath := CurFileName, and CurPath split
// into CurDirPart, CurNamePart and CurExt.
void PrepareName(std::string_view name);
// Manual and Auto: every entry of the current directory in directory order;
// Pick (PickMode): the names marked in the tag list, in the order marked.
void ShowDirectory();
// Up to 12 files tagged from "*.A*", played over and over until StopShow.
// Only names ending exactly in ".ANS" or ".AVT" are played; a cycle in which
// no file could be played ends the show with a beep.
void RepeatShow();

}  // namespace slideshow

// The main menu of the slide show: the banner with its one-row light-bar
// menu (Manual, Auto, Pick, Repeat, File, CD, Quit), the status line and help
// boxes of its items, and Change Directory.
#pragma once

#include <array>
#include <string_view>

namespace slideshow {

// The status-line descriptions and F1 help texts of the seven items, by
// menu position from 1 (entry 0 is not used).
extern const std::array<std::string_view, 8> kMenuDescriptions;
extern const std::array<std::string_view, 8> kMenuHelpTexts;

// The menu loop. It never returns: the program ends through QuitShow (Quit,
// or "no" to the question asked when no screen files are in sight).
[[noreturn]] void MainMenu();
// Menu callback: the status text of the highlighted item (MenuItem) on row 23.
void MenuStatusText();
// Menu callback for F1 (the help box of the highlighted item) and F5 (a black
// border until the menu is drawn again).
void MenuHotKey();
// Picks directories to change to until Esc, or a pick that is no directory.
// A directory that cannot be entered is reported in a box and the list stays.
void ChangeDirectory();
// True when at least one file of the current directory matches mask; hidden,
// system and read-only files count, directories do not.
bool FilesExist(std::string_view mask);

}  // namespace slideshow

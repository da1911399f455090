#pragma once
// How each desktop program starts: called first thing in main, before the
// program makes its application object.
//
// - Without a display, or with one that cannot be opened, the program prints
//   one line that says so and exits with status 1
//       tessaro: no display (DISPLAY is not set)
//       tessaro: cannot open display :5
//   where Qt would print its plugin diagnostics and abort. Messages Qt gives
//   while the application object is made are held back until it exists, and
//   are then printed as usual.
// - In a locale whose character set is not UTF-8 (above all the plain C
//   locale of an empty environment) the character type (LC_CTYPE) becomes the
//   locale's UTF-8 variant, or C.UTF-8. Qt hands every text to the system as
//   UTF-8, and Xlib reads a window's title (WM_NAME) in the locale's
//   character set: in the C locale the three bytes of "—" would be stored as
//   three ISO 8859-1 characters, "â" and two control characters.
namespace platform::widgets {

// `program` is the name the line without a display begins with.
void PrepareDesktopStart(const char* program);

}  // namespace platform::widgets

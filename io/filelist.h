#pragma once
// The converter's file list without the widget: which names of a folder it
// lists for a mask, and the order it lists them in. The list control and the
// command line share it.
//
// - Listed: the plain files of the folder (a link counts as the file it points
//   to), not hidden (no name starting with "."), matching one of the mask's
//   ";"-separated patterns ("*" any run, "?" any one character) without regard
//   to case; "*.*" matches every name, with or without a dot.
// - Order: the names compared character by character after Unicode simple case
//   folding, in UTF-16 code units ("f1000.bmp" < "f10000.bmp" < "f1001.bmp");
//   names that differ only in case are ordered by their code units. Names are
//   the file system's bytes, read as UTF-8 (a byte that is not UTF-8 reads as
//   U+FFFD, as the list control shows it).
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The case folding of one code point (itself when it has none).
char32_t FoldCase(char32_t c);

// The list order of two names in UTF-16 and in UTF-8.
bool NameLess(std::u16string_view a, std::u16string_view b);
bool NameLess(std::string_view a, std::string_view b);

// Whether a name matches a mask, both in UTF-16 and in UTF-8.
bool MatchesMask(std::u16string_view name, std::u16string_view mask);
bool MatchesMask(std::string_view name, std::string_view mask);

// Whether `name` ends in `ending` (lower-case ASCII, such as ".bmp") with
// its ASCII letters in either case: "CLIP.AVI" ends in ".avi".
bool EndsWithNoCase(std::string_view name, std::string_view ending);

// The names (without folder) that the list shows for `folder` and `mask`, in
// list order; empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask);

// The names of the subfolders of `folder` that a folder list shows: not
// hidden, a link counting as the folder it points to; in list order, empty
// when the folder cannot be read.
std::vector<std::string> ListFolders(const std::string& folder);

}  // namespace platform

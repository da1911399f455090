#pragma once
// File names as this system has them: bytes. Qt's paths are text, and a name
// that is not valid UTF-8 (a Latin-1 name from an old archive) does not come
// back from a QString as it went in. The GUI keeps paths as bytes, shows each
// name as text with U+FFFD (a "�") for every byte that does not decode, and
// turns a path typed or shown as text back into the bytes of the file it
// names.
#include <QString>
#include <string>
#include <string_view>

namespace platform::widgets {

// The text a name or path is shown as.
QString ShownName(std::string_view bytes);

// The folder the program was started in (it changes only by chdir).
std::string CurrentFolder();

// `typed` with a leading "~" (alone or before a "/") read as the home folder,
// as a shell reads it: "~/clips" is the folder clips in $HOME. Other text as
// it is.
QString ExpandHome(const QString& typed);

// `path` made absolute against `base` and cleaned of ".", ".." and repeated
// or trailing "/" ("/" stays "/").
std::string CleanAbsolute(std::string_view path, const std::string& base = CurrentFolder());

// `folder` and `name` with one "/" between them.
std::string JoinPath(const std::string& folder, std::string_view name);

// The folder that holds `path` ("/" for "/").
std::string ParentFolder(const std::string& path);

// The bytes of the path that the text `shown` stands for: its UTF-8 bytes,
// except that a component holding a stand-in (U+FFFD) becomes the entry of its
// folder that is shown as that text, when exactly one entry is. The path keeps
// its form (relative, "..", a trailing "/"); a relative one is looked up in
// `base`.
std::string PathBytes(const QString& shown, const std::string& base = CurrentFolder());

}  // namespace platform::widgets

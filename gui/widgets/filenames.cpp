#include "gui/widgets/filenames.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace platform::widgets {

namespace {

// The stand-in Qt shows for a byte that does not decode as UTF-8.
constexpr char16_t kStandIn = 0xFFFD;

// The names of every entry of `folder` but "." and "..".
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// The bytes of one component of a shown path inside `folder`.
std::string ComponentBytes(const QString& shown, const std::string& folder) {
    std::string bytes = shown.toUtf8().toStdString();
    if (!shown.contains(QChar(kStandIn))) return bytes;
    std::string match;
    int matches = 0;
    for (std::string& name : EntryNames(folder)) {
        if (ShownName(name) != shown) continue;
        match = std::move(name);
        ++matches;
    }
    // No such entry (a name to be created), or several the text cannot tell apart.
    return matches == 1 ? match : bytes;
}

}  // namespace

QString ShownName(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string CurrentFolder() {
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

QString ExpandHome(const QString& typed) {
    if (typed != u"~" && !typed.startsWith(u"~/")) return typed;
    // $HOME, else the user's entry in the password database.
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0') {
        home = variable;
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir) {
        home = user->pw_dir;
    } else {
        home = "/";
    }
    return ShownName(home) + typed.mid(1);
}

std::string CleanAbsolute(std::string_view path, const std::string& base) {
    std::filesystem::path full(path);
    if (!full.is_absolute()) full = std::filesystem::path(base) / full;
    std::string cleaned = full.lexically_normal().string();
    while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
    return cleaned.empty() ? std::string("/") : cleaned;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string ParentFolder(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string PathBytes(const QString& shown, const std::string& base) {
    const bool absolute = shown.startsWith(u'/');
    std::string path;
    bool first = true;
    for (const QString& component : shown.split(u'/')) {
        if (!first) path += '/';
        first = false;
        if (component.isEmpty()) continue;
        // The folder this component lies in, as the system resolves it.
        const std::string folder =
            absolute ? (path.empty() ? std::string("/") : path) : JoinPath(base, path);
        path += ComponentBytes(component, folder);
    }
    return path;
}

}  // namespace platform::widgets

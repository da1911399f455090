#include "tests/support/folderstate.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace testing_support {

namespace fs = std::filesystem;

std::string FolderState(const fs::path& dir, const std::string& outcome) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string& shown = entries[entry.path().filename().string()];
        if (entry.is_symlink()) {
            shown = "link to " + fs::read_symlink(entry.path()).string();
        } else if (!entry.is_regular_file()) {
            shown = "no regular file";  // a FIFO is never opened: that would wait
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            shown = std::to_string(bytes.size()) + " bytes, " +
                    std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    std::string state;
    for (const auto& [name, shown] : entries) state += name + ": " + shown + "\n";
    std::string ending = outcome;
    const std::string path = dir.string();
    for (std::size_t at; (at = ending.find(path)) != std::string::npos;)
        ending.replace(at, path.size(), "<dir>");
    return state + ending;
}

}  // namespace testing_support

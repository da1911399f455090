#pragma once
// What a run left in a folder, as one text two runs can be compared by: each
// entry in name order with its size and a hash of its bytes (a link: where it
// leads; anything else that is no regular file: so much), and the run's outcome
// with the folder's path left out, since two runs on file systems of their own
// have folders of their own.
#include <filesystem>
#include <string>

namespace testing_support {

std::string FolderState(const std::filesystem::path& dir, const std::string& outcome);

}  // namespace testing_support

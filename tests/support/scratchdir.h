#pragma once
// Scratch folders for tests that write files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh, empty folder under `base` for the running test, named after it and
// the process, so that the same test may run twice at once (per case and in
// its program's shuffled run, or once under valgrind).
inline std::filesystem::path ScratchDir(const std::filesystem::path& base) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir = base / (std::string(test->test_suite_name()) + "_" +
                                              test->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace testing_support

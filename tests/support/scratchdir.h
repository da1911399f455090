#pragma once
// Scratch folders for tests that write files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace testing_support {

// A fresh, empty folder under `base` for the running test (or, made before
// the suite's tests, for the suite), named after it and the process, so that
// the same test may run twice at once (per case and in its program's shuffled
// run, or once under valgrind). It is removed with everything in it, names
// that are not UTF-8 too, when the test has passed, and kept for a look when
// it failed (its path is printed).
class ScratchDir {
  public:
    explicit ScratchDir(const std::filesystem::path& base) {
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        std::string name = unit.current_test_info() != nullptr
                               ? std::string(unit.current_test_info()->test_suite_name()) + "_" +
                                     unit.current_test_info()->name()
                               : unit.current_test_suite()->name();
        // Parameterised tests have "/" in their names.
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = base / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
        const bool failed =
            unit.current_test_info() != nullptr
                ? unit.current_test_info()->result()->Failed()
                : unit.current_test_suite() != nullptr && unit.current_test_suite()->Failed();
        if (failed) {
            std::cerr << "the scratch folder is kept: " << path_.string() << '\n';
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support

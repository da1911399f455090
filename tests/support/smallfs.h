#pragma once
// A file system that fills up: a tmpfs of a few pages, mounted in a child
// process's own user and mount namespaces, so that a test can meet a full disk
// (ENOSPC) on a regular file without privileges and without touching the
// machine's file systems.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Runs `body` in a child process with an empty tmpfs of `bytes` bytes (whole
// pages) mounted at the folder it is given, and returns what `body` returns, or
// a text naming the failure when the child ends in any other way. nullopt when
// this machine cannot make the file system (no namespaces allowed); the caller
// then skips. `body` runs in a forked process: it reports through its result
// only, never through test assertions.
std::optional<std::string> InSmallFileSystem(
    std::size_t bytes, const std::function<std::string(const std::filesystem::path&)>& body);

}  // namespace testing_support

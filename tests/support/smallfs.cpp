#include "tests/support/smallfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "io/uniquefd.h"

namespace testing_support {

namespace {

// Exit code of a child that could not make its file system.
constexpr int kNoFileSystem = 77;

bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// In the child: a mount namespace of its own (inside a user namespace when
// not privileged), with mounts kept from the parent's view.
bool EnterOwnMountNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

std::optional<std::string> InSmallFileSystem(
    std::size_t bytes, const std::function<std::string(const std::filesystem::path&)>& body) {
    std::string dir = (std::filesystem::temp_directory_path() / "smallfs.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) return std::nullopt;
    int ends[2];
    if (::pipe(ends) != 0) return std::nullopt;
    platform::UniqueFd readEnd(ends[0]);
    platform::UniqueFd writeEnd(ends[1]);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        readEnd.Reset();
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (!EnterOwnMountNamespace() ||
            ::mount("c64anim-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
            ::_exit(kNoFileSystem);
        const std::string result = body(dir);
        const char* at = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t written = ::write(writeEnd.Get(), at, left);
            if (written <= 0) ::_exit(1);
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    writeEnd.Reset();
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::error_code ignored;
    std::filesystem::remove(dir, ignored);
    if (waited && WIFEXITED(status) && WEXITSTATUS(status) == kNoFileSystem) return std::nullopt;
    // A child that ended any other way than by returning its result fails the test.
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process failed with status " + std::to_string(status);
    return result;
}

}  // namespace testing_support

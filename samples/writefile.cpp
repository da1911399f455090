#include "samples/writefile.h"

#include <cstdio>
#include <memory>

namespace samples {

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"),
                                                        &std::fclose);
    if (!out) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
        return false;
    return std::fclose(out.release()) == 0;
}

}  // namespace samples

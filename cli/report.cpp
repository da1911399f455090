#include "cli/report.h"

#include <cstdio>

namespace c64anim {

void ReportError(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "c64anim: %s: %s\n", file.c_str(), cause.c_str());
}

void ReportError(const std::string& file, const std::string& cause, const std::string& kept) {
    ReportError(file, cause);
    if (!kept.empty()) std::fprintf(stderr, "c64anim: %s\n", kept.c_str());
}

void ReportError(const pipeline::JobError& error) {
    ReportError(error.File(), error.Cause(), error.Kept());
}

}  // namespace c64anim

#pragma once
// How the program's subcommands join it: each lives in a file of its own that
// adds its options to the program and registers itself with one line,
//   const Registration kConvert{"convert", AddConvert};
// and the file goes into the program's sources. The subcommand's callback sets
// the action that main runs after the whole command line has parsed.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace c64anim {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the job failed: input, output or system
inline constexpr int kExitUsage = 2;    // bad arguments; nothing was written

// What the options shared by every subcommand hold, and the action chosen.
struct Context {
    bool quiet = false;           // -q: no progress line
    std::function<int()> action;  // set by the subcommand given; returns the exit status
};

using AddSubcommand = void (*)(CLI::App& program, Context& context);

struct Registration {
    Registration(std::string name, AddSubcommand add);
};

// The registered subcommands, by name.
std::vector<std::pair<std::string, AddSubcommand>> Subcommands();

// A usage error found after parsing: printed as CLI11's own are printed,
// "c64anim: <message>" and the hint to --help, and turned into kExitUsage.
int UsageError(const std::string& message);

// The check of a whole-number option: "abc is not a whole number", "101 is
// outside 0 to 100" (CLI11 puts the option's name before it).
CLI::Validator WholeNumberIn(std::int64_t min, std::int64_t max);
// The same for a number that may have a fraction: "abc is not a number".
CLI::Validator NumberIn(double min, double max);

}  // namespace c64anim

// c64anim: the two programs' jobs, and the player's export, from the command
// line. Argument parsing and the subcommands' registry; each subcommand is a
// file of its own.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "cli/report.h"
#include "cli/stopsignal.h"
#include "cli/subcommand.h"

namespace c64anim {

namespace {

std::map<std::string, AddSubcommand>& Registry() {
    static std::map<std::string, AddSubcommand> registry;
    return registry;
}

}  // namespace

Registration::Registration(std::string name, AddSubcommand add) {
    Registry().emplace(std::move(name), add);
}

std::vector<std::pair<std::string, AddSubcommand>> Subcommands() {
    return {Registry().begin(), Registry().end()};
}

namespace {

constexpr const char* kHelpHint = "Run with --help for more information.";

// CLI11's errors in the program's form.
std::string FailureMessage(const CLI::App*, const CLI::Error& error) {
    return std::string("c64anim: ") + error.what() + "\n" + kHelpHint + "\n";
}

// The subcommand the arguments name, unless the first that is no option names
// none: "frob: unknown subcommand (...)".
std::optional<std::string> UnknownSubcommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("-")) continue;
        if (Registry().count(argument) > 0) return std::nullopt;
        std::string names;
        for (auto it = Registry().begin(); it != Registry().end(); ++it)
            names += (it == Registry().begin()            ? ""
                      : std::next(it) == Registry().end() ? " and "
                                                          : ", ") +
                     it->first;
        return argument + ": unknown subcommand (the subcommands are " + names + ")";
    }
    return std::nullopt;
}

}  // namespace

int UsageError(const std::string& message) {
    Say("c64anim: " + message);
    Say(kHelpHint);
    return kExitUsage;
}

CLI::Validator WholeNumberIn(std::int64_t min, std::int64_t max) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            std::int64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [at, failure] = std::from_chars(text.data(), end, value);
            const bool number =
                at == end && (failure == std::errc() || failure == std::errc::result_out_of_range);
            if (text.empty()) return "an empty value is not a whole number";
            if (!number) return text + " is not a whole number";
            if (failure != std::errc() || value < min || value > max)
                return text + " is outside " + range;
            return {};
        },
        std::to_string(min) + "-" + std::to_string(max));
}

CLI::Validator NumberIn(double min, double max) {
    const auto text = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    const std::string range = text(min) + " to " + text(max);
    return CLI::Validator(
        [min, max, range](std::string& given) -> std::string {
            double value = 0;
            const char* end = given.data() + given.size();
            const auto [at, failure] =
                std::from_chars(given.data(), end, value, std::chars_format::fixed);
            if (given.empty()) return "an empty value is not a number";
            if (at != end || (failure != std::errc() && failure != std::errc::result_out_of_range))
                return given + " is not a number";
            if (failure != std::errc() || !(value >= min && value <= max))
                return given + " is outside " + range;
            return {};
        },
        text(min) + "-" + text(max));
}

}  // namespace c64anim

int main(int argc, char** argv) {
    using namespace c64anim;
    // A file over the size limit fails its write with the ordinary error
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // At once: a conversion of a batch may be sent a stop signal as soon as
    // it has started.
    CatchStopSignals();

    CLI::App app{
        "Turns video clips and BMP frames into Commodore 64 animations (.ani files of\n"
        "2048-byte frames), with the same bytes as the frame extractor kelvado and the\n"
        "animation converter tessaro give, and exports animations as GIF, MP4, WebM or\n"
        "PNG. See c64anim(1).",
        "c64anim"};
    app.set_version_flag("--version", "c64anim " C64ANIM_VERSION);
    app.require_subcommand(1);
    app.fallthrough();
    app.failure_message(FailureMessage);
    Context context;
    constexpr const char* kQuiet = "-q,--quiet";
    constexpr const char* kQuietHelp = "Show no progress line";
    app.add_flag(kQuiet, context.quiet, kQuietHelp);
    for (const auto& [name, add] : Subcommands()) add(app, context);
    // Each subcommand's help lists -q too.
    for (CLI::App* command : app.get_subcommands({}))
        command->add_flag(kQuiet, context.quiet, kQuietHelp);
    if (argc == 1) {
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    if (const std::optional<std::string> unknown = UnknownSubcommand(argc, argv))
        return UsageError(*unknown);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? kExitSuccess : kExitUsage;
    }
    return context.action ? context.action() : kExitUsage;
}

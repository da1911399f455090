// c64anim: the two programs' jobs, and the player's export, from the command
// line. Argument parsing and the subcommands' registry; each subcommand is a
// file of its own.
#include <csignal>
#include <cstdio>
#include <map>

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

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", message.c_str());
    return kExitUsage;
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
    Context context;
    app.add_flag("-q,--quiet", context.quiet, "Show no progress line");
    for (const auto& [name, add] : Subcommands()) add(app, context);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? kExitSuccess : kExitUsage;
    }
    return context.action ? context.action() : kExitUsage;
}

#include "bin/entry.hpp"

#include <utility>
#include <variant>

#include "bin/discover.hpp"
#include "bin/gff_cache.hpp"
#include "cli/command_line.hpp"
#include "cli/command_names.hpp"
#include "util/name_locks.hpp"
#include "util/process_signals.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {

namespace {

struct Dispatch {
    void operator()(cli::Discover& discover) const { run_discover(std::move(*discover.settings)); }
    void operator()(cli::GffCache& gff_cache) const { run_gff_cache(gff_cache.settings); }
};

}  // namespace

int run_main(int argc, char** argv) {
    util::set_up_signals();
    // A stop anywhere on the main thread ends here: its message on standard
    // error and status 101.
    util::run_or_exit([&] {
        cli::GlobalCLI cli = cli::parse_command_line(argc, argv);
        std::visit(Dispatch{}, cli.command);
    });
    // Every output is complete: other runs may take the names.
    util::release_name_locks();
    return static_cast<int>(util::ExitStatus::Success);
}

const std::string_view& out_of_memory_message(int argc, const char* const* argv) noexcept {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with('-')) continue;
        return word == cli::GFF_CACHE_COMMAND ? util::OUT_OF_MEMORY_WITHOUT_THREADS : util::OUT_OF_MEMORY;
    }
    return util::OUT_OF_MEMORY;
}

}  // namespace tessaly::bin

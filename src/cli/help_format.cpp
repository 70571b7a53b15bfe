/*
 * A CLI11 formatter that changes how options and the usage line look. Option names list every form
 * of an option. The options column adds the type name in angle brackets, the default and a
 * required mark. Positionals show as `<NAME>` or `[NAME]`, with "..." when they take several
 * values, and the top-level usage shows the subcommand as needed.
 */
#include "cli/help_format.hpp"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace tessaly::cli {

namespace {
constexpr std::size_t NAME_COLUMN_WIDTH = 40;
}

// Widens the column that holds the option names to 40 characters.
HelpFormatter::HelpFormatter() { column_width(NAME_COLUMN_WIDTH); }

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
    if (is_positional) return make_option_usage(option);
    // `get_name(false, true)` lists all names of the option, short and long together.
    return option->get_name(false, true);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_positional()) return {};
    std::string opts;
    // Only options that expect a value get the type name; flags, which expect none, show nothing
    // here.
    if (option->get_expected_max() > 0) opts += fmt::format(" <{}>", option->get_type_name());
    // An empty default string means no default is shown.
    if (!option->get_default_str().empty()) {
        opts += fmt::format(" [default: {}]", option->get_default_str());
    }
    if (option->get_required()) opts += " (required)";
    return opts;
}

std::string HelpFormatter::make_option_usage(const CLI::Option* option) const {
    const std::string name = option->get_required() ? fmt::format("<{}>", option->get_type_name())
                                                    : fmt::format("[{}]", option->get_type_name());
    // For example, a required positional with type name FILE that takes several values shows as
    // `<FILE>...`.
    return option->get_expected_max() > 1 ? name + "..." : name;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    // The parser lets the top command go without a subcommand so that the
    // missing subcommand can show the help; for the user it is still needed.
    constexpr std::string_view optional = " [SUBCOMMAND]";
    // Only the root command, which has no parent, is rewritten; subcommand usages stay as CLI11
    // writes them.
    if (const auto at = usage.find(optional); app->get_parent() == nullptr && at != usage.npos) {
        usage.replace(at, optional.size(), " <SUBCOMMAND>");
    }
    return usage;
}

}  // namespace tessaly::cli

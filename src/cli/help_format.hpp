#pragma once
// How the help lists arguments: value names in angle brackets, defaults as
// "[default: X]", the inputs as "[FILE]...". Everything else is CLI11's layout.

#include <CLI/Formatter.hpp>
#include <string>

namespace tessaly::cli {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_usage(const CLI::Option* option) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
};

}  // namespace tessaly::cli

/*
 * Reads the running process's argument text, as the kernel keeps it, and splits it into one string
 * per argument, in order.
 */
#include "util/process_arguments.hpp"

#include <fstream>
#include <iterator>

namespace tessaly::util {

namespace detail {

std::vector<std::string> split_arguments(std::string_view cmdline) {
    std::vector<std::string> arguments;
    while (!cmdline.empty()) {
        const std::size_t end = cmdline.find('\0');
        arguments.emplace_back(cmdline.substr(0, end));
        // A last piece with no NUL is kept before the loop stops. A trailing NUL empties the text,
        // so it adds no extra empty argument.
        if (end == std::string_view::npos) break;
        cmdline.remove_prefix(end + 1);
    }
    return arguments;
}

}  // namespace detail

std::vector<std::string> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return detail::split_arguments(all);
}

}  // namespace tessaly::util

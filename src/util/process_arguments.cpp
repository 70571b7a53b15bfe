#include "util/process_arguments.hpp"

#include <fstream>
#include <iterator>

namespace tessaly::util {

std::vector<std::string> process_arguments() {
    // The kernel's copy: each argument ends with a NUL byte.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return arguments;
}

}  // namespace tessaly::util

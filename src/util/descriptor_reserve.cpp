#include "util/descriptor_reserve.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace tessaly::util {

DescriptorReserve::DescriptorReserve(std::size_t count) {
    held_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A path descriptor of the root folder: always there, reads nothing.
        const int fd = ::open("/", O_PATH | O_CLOEXEC);
        if (fd < 0) break;
        held_.push_back(fd);
    }
}

DescriptorReserve::~DescriptorReserve() {
    for (const int fd : held_) ::close(fd);
}

}  // namespace tessaly::util

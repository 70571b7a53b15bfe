#pragma once
// File descriptors held back while a step opens as many files as it is
// given, so that the files opened after it (lock files, the annotation, the
// outputs) still find descriptors: a run with more inputs than the open-file
// limit allows then stops while it opens them, before it touches anything.

#include <cstddef>
#include <vector>

namespace tessaly::util {

class DescriptorReserve {
public:
    // Holds `count` descriptors, or as many as the limit leaves.
    explicit DescriptorReserve(std::size_t count);
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;
    // Hands them back.
    ~DescriptorReserve();

private:
    std::vector<int> held_;
};

}  // namespace tessaly::util

#pragma once
// Large structures that a run builds and needs until its end are kept until
// the process exits instead of being taken apart: `discover` ends right after
// its one run, and freeing hundreds of thousands of small allocations one by
// one would only delay that (the system takes the memory back at once).

#include <memory>

namespace tessaly::util {

// Keeps `data` alive until the process exits. Safe from any thread.
void keep_until_exit(std::shared_ptr<const void> data);

}  // namespace tessaly::util

/*
 * Pushes shared pointers into a leaked vector under a mutex, so no destructor releases them at
 * exit.
 */
#include "util/keep_until_exit.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace tessaly::util {

void keep_until_exit(std::shared_ptr<const void> data) {
    static std::mutex mutex;
    static auto* const kept = new std::vector<std::shared_ptr<const void>>();  // never destroyed, on purpose
    std::lock_guard lock(mutex);
    kept->push_back(std::move(data));
}

}  // namespace tessaly::util

#include "util/version.hpp"

namespace tessaly::util {

// TESSALY_VERSION is set for this file alone by the build (CMakeLists.txt).
std::string_view program_version() { return TESSALY_VERSION; }

}  // namespace tessaly::util

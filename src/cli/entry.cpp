#include "cli/entry.hpp"

namespace tessaly::cli {

int run_main(int, char**) { return 0; }

}  // namespace tessaly::cli

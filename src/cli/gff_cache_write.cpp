#include "cli/gff_cache.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

void run_gff_cache_after_checks(const GFFSettings&) {
    util::stop("gff-cache: writing the annotation cache is not yet available");
}

}  // namespace tessaly::cli

#pragma once
// The arguments of `gff-cache`, filling `GFFSettings`:
//   define_arguments<GFFSettings>(command), from_arguments<GFFSettings>(command).

#include "cli/argument_definitions.hpp"
#include "cli/settings.hpp"

namespace tessaly::cli {

template <>
std::span<const Argument<GFFSettings>> argument_table<GFFSettings>();

}  // namespace tessaly::cli

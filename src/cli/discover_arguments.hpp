#pragma once
// The arguments of `discover`, filling `Settings`:
//   define_arguments<Settings>(command), from_arguments<Settings>(command).

#include "cli/argument_definitions.hpp"
#include "cli/settings.hpp"

namespace tessaly::cli {

template <>
std::span<const Argument<Settings>> argument_table<Settings>();

}  // namespace tessaly::cli

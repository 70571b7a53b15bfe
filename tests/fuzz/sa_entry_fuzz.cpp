// libFuzzer target for the "SA" entry and CIGAR text parsers: any input must
// give a segment or a stop (StopError), never a crash or a read out of
// bounds, and every accepted CIGAR must read back the same after printing.
// The segment's CIGAR walk must fit its positions or refuse them (build with
// -fsanitize=undefined to catch an overflow).
// Fuzz with tests/fuzz/run_sa_entry_fuzz.sh; the test build runs the seeds in
// corpus/sa_entry/ once.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "transcript/cigar.hpp"
#include "transcript/cigar_walk.hpp"
#include "transcript/sa_entry.hpp"
#include "util/stop.hpp"

namespace {

using tessaly::transcript::CigarError;
using tessaly::transcript::CigarOp;

std::string print_cigar(const std::vector<CigarOp>& ops) {
    std::string text;
    for (const auto& op : ops) {
        text += std::to_string(op.length);
        text += tessaly::transcript::cigar_letter(op.kind);
    }
    return text;
}

void check_cigar(std::string_view text) {
    const auto parsed = tessaly::transcript::parse_cigar(text);
    if (std::holds_alternative<CigarError>(parsed)) return;
    const auto& ops = std::get<std::vector<CigarOp>>(parsed);
    const auto again = tessaly::transcript::parse_cigar(print_cigar(ops));
    if (!std::holds_alternative<std::vector<CigarOp>>(again) || std::get<std::vector<CigarOp>>(again) != ops) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_cigar(text);
    try {
        const auto segment = tessaly::transcript::parse_sa_entry(text);
        if (!segment.supplementary) std::abort();
        std::vector<tessaly::types::Interval> blocks;
        if (tessaly::transcript::walk_cigar(segment, 0, 0, blocks) == tessaly::transcript::WalkResult::Walked) {
            for (const auto& block : blocks) {
                if (block.pos > block.end || block.pos < segment.pos) std::abort();
            }
        }
    } catch (const tessaly::util::StopError&) {
        // A malformed entry stops the batch job: the expected outcome.
    }
    return 0;
}

#pragma once
// Annotation records built by hand for tests that need a few features.

#include <cstdint>

#include "types/annotation_records.hpp"

namespace tessaly::test {

// A feature over the closed range first..last.
inline types::TaggedIntervalMeta feature(const char* rname, bool strand, std::int32_t first, std::int32_t last,
                                         const char* id, const char* kind) {
    types::TaggedIntervalMeta record;
    record.first = first;
    record.last = last;
    record.meta.rname = rname;
    record.meta.id = id;
    record.meta.feature = kind;
    record.meta.strand = strand;
    return record;
}

}  // namespace tessaly::test

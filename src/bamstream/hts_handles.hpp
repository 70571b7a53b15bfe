#pragma once
// htslib handles owned by std::unique_ptr, closed or freed by their deleters.

#include <memory>

#include <htslib/hts.h>
#include <htslib/sam.h>
#include <htslib/thread_pool.h>

namespace tessaly::bamstream {

struct HtsFileCloser {
    void operator()(htsFile* file) const noexcept;
};
struct HeaderDestroyer {
    void operator()(sam_hdr_t* header) const noexcept;
};
struct ThreadPoolDestroyer {
    void operator()(hts_tpool* pool) const noexcept;
};
struct RecordDestroyer {
    void operator()(bam1_t* record) const noexcept;
};

using HtsFilePtr = std::unique_ptr<htsFile, HtsFileCloser>;
using HeaderPtr = std::unique_ptr<sam_hdr_t, HeaderDestroyer>;
using ThreadPoolPtr = std::unique_ptr<hts_tpool, ThreadPoolDestroyer>;
using RecordPtr = std::unique_ptr<bam1_t, RecordDestroyer>;

// A new, empty alignment record.
[[nodiscard]] RecordPtr make_record();

}  // namespace tessaly::bamstream

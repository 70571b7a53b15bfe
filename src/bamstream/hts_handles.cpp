#include "bamstream/hts_handles.hpp"

#include <new>

namespace tessaly::bamstream {

void HtsFileCloser::operator()(htsFile* file) const noexcept {
    // A close error on an input that was only read changes nothing.
    if (file) (void)hts_close(file);
}

void HeaderDestroyer::operator()(sam_hdr_t* header) const noexcept { sam_hdr_destroy(header); }

void ThreadPoolDestroyer::operator()(hts_tpool* pool) const noexcept { hts_tpool_destroy(pool); }

void RecordDestroyer::operator()(bam1_t* record) const noexcept { bam_destroy1(record); }

RecordPtr make_record() {
    RecordPtr record(bam_init1());
    if (!record) throw std::bad_alloc();
    return record;
}

}  // namespace tessaly::bamstream

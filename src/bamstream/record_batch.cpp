#include "bamstream/record_batch.hpp"

namespace tessaly::bamstream {

RecordBatch BatchRecycler::take() {
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            RecordBatch batch = std::move(spare_.back());
            spare_.pop_back();
            return batch;
        }
    }
    return RecordBatch(capacity_);
}

void BatchRecycler::give_back(RecordBatch batch) {
    batch.clear();
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
}

}  // namespace tessaly::bamstream

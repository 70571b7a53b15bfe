#include "bamstream/bam_block_reader.hpp"

#include <algorithm>
#include <cstddef>

#include <htslib/hts_endian.h>

namespace tessaly::bamstream {
namespace {

constexpr std::size_t LENGTH_BYTES = 4;

// Asks for the memory of the records after the one being taken, while it is
// taken: the pieces were inflated on other processors, and reading their
// records one after another from memory was most of the reading thread's
// time. `next` starts the next record, which the previous call asked for
// already: its tags, and the start of the record after it.
void prefetch_after(const std::uint8_t* next, const std::uint8_t* end) {
    constexpr std::size_t FIXED_END = 36;  // the length and the fixed fields
    const auto room = static_cast<std::size_t>(end - next);
    if (room < FIXED_END) return;
    const std::size_t length = raw_record_length(next);
    if (length == 0) return;
    const std::size_t name = le_to_u32(next + 12) & 0xff;
    const std::size_t cigar = le_to_u32(next + 16) & 0xffff;
    const std::size_t bases = le_to_u32(next + 20);
    const std::size_t tags = FIXED_END + name + 4 * cigar + (bases + 1) / 2 + bases;
    for (const std::size_t at : {std::min(tags, length), length, length + 64}) {
        if (at < room) __builtin_prefetch(next + at);
    }
}

}  // namespace

BamBlockReader::BamBlockReader(int fd, std::uint64_t start, std::size_t workers, int references)
    : pieces_(fd, start >> 16, workers), references_(references), start_(start), first_offset_(start & 0xffff) {}

bool BamBlockReader::next_piece() {
    piece_ = pieces_.next();
    if (!piece_) return false;
    offset_ = started_ ? 0 : std::min(first_offset_, piece_->size);
    started_ = true;
    return true;
}

BamBlockReader::Gathered BamBlockReader::gather_record() {
    while (!piece_ || offset_ == piece_->size) {
        if (!next_piece()) {
            // Where the first block already fails, the first record starts
            // past its beginning.
            const std::uint64_t end = pieces_.end_address();
            at_ = end == start_ >> 16 ? start_ : end << 16;
            return pieces_.reached_file_end() ? Gathered::FileEnd : Gathered::Stuck;
        }
    }
    const std::uint8_t* start = piece_->data.get() + offset_;
    const std::size_t available = piece_->size - offset_;
    if (available >= LENGTH_BYTES) {
        const std::size_t length = raw_record_length(start);
        if (length == 0) {
            at_ = piece_->virtual_offset(offset_);
            return Gathered::Stuck;
        }
        if (length <= available) {
            prefetch_after(start + length, piece_->data.get() + piece_->size);
            record_in_piece_ = true;
            record_ = start;
            record_length_ = length;
            offset_ += length;
            return Gathered::Record;
        }
    }
    // The record goes on into the next pieces: its bytes are gathered.
    at_ = piece_->virtual_offset(offset_);
    record_in_piece_ = false;
    carried_.clear();
    std::size_t length = 0;  // known once its first 4 bytes are in
    for (;;) {
        const std::size_t wanted = (length == 0 ? LENGTH_BYTES : length) - carried_.size();
        const std::size_t taken = std::min(wanted, piece_->size - offset_);
        const std::uint8_t* from = piece_->data.get() + offset_;
        carried_.insert(carried_.end(), from, from + taken);
        offset_ += taken;
        if (length == 0 && carried_.size() == LENGTH_BYTES) {
            length = raw_record_length(carried_.data());
            if (length == 0) return Gathered::Stuck;
            continue;
        }
        if (length != 0 && carried_.size() == length) {
            record_ = carried_.data();
            record_length_ = length;
            return Gathered::Record;
        }
        if (!next_piece()) return cut_short(length);
    }
}

BamBlockReader::Gathered BamBlockReader::cut_short(std::size_t length) const {
    // htslib reads the length and the fixed fields, and makes room for the
    // whole record only when the sizes in them fit. When they are not all
    // there, or do not fit, it fails the record at once and reads on after
    // what it read: that is left to it.
    constexpr std::size_t CHECKED_BYTES = 36;
    if (length == 0 || !pieces_.reached_file_end() || carried_.size() < CHECKED_BYTES || !sizes_fit(carried_.data())) {
        return Gathered::Stuck;
    }
    return Gathered::PastEnd;
}

BamBlockReader::Next BamBlockReader::next(bam1_t* record, Bases bases) {
    if (done_) return {Step::End, 0};
    switch (gather_record()) {
        case Gathered::FileEnd:
            done_ = true;
            return {Step::End, 0};
        case Gathered::Stuck:
            done_ = true;
            return {Step::Handover, at_};
        case Gathered::PastEnd:
            done_ = true;
            return {Step::PastEnd, 0};
        case Gathered::Record:
            break;
    }
    const RawRecord taken = take_raw_record(record_, record_length_, references_, record, bases);
    if (taken == RawRecord::Taken) return {Step::Record, 0};
    // Only now is the record's virtual offset needed: a search among the
    // piece's blocks, too dear for every record.
    if (record_in_piece_) at_ = piece_->virtual_offset(record_ - piece_->data.get());
    if (taken == RawRecord::ForHtslib) return {Step::ForHtslib, at_};
    done_ = true;
    return {Step::Handover, at_};
}

}  // namespace tessaly::bamstream

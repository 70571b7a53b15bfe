#pragma once
// Reads the records of a BAM file from pieces of blocks inflated on worker
// threads (`BgzfPieces`), each record as htslib's reader would give it.
// What it does not take on itself (a record htslib reads in its own way,
// damage, an odd block) it hands back to htslib, by the record's virtual
// offset.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <htslib/sam.h>

#include "bamstream/bgzf_pieces.hpp"
#include "bamstream/raw_bam_record.hpp"

namespace tessaly::bamstream {

class BamBlockReader {
public:
    enum class Step {
        Record,     // the record is read
        ForHtslib,  // htslib must read the record at `at`; reading goes on here after it
        Handover,   // htslib must read on from `at`, to the end of the file
        // The record's length goes past the end of the file, which it ends
        // as an unreadable record, as htslib's reader would end it.
        PastEnd,
        End,  // the file ended after its last record
    };
    struct Next {
        Step step = Step::End;
        std::uint64_t at = 0;  // a virtual offset, for ForHtslib and Handover
    };

    // Reads from the file open as `fd` (taken over) from the virtual offset
    // `start` on, inflating on `workers` threads. `references` is the
    // number of reference sequences in the header.
    BamBlockReader(int fd, std::uint64_t start, std::size_t workers, int references);

    // Reads the next record into `record` (without its bases and qualities
    // when they are `Dropped`), or says where htslib takes over.
    [[nodiscard]] Next next(bam1_t* record, Bases bases);

private:
    enum class Gathered { Record, FileEnd, PastEnd, Stuck };
    // Makes the next record's bytes lie in one place (`record_`,
    // `record_length_`). PastEnd: the file ends before the record does.
    // Stuck: the record's length is broken, or the pieces end before it
    // does, or they end short of the file's end; `at_` is where htslib takes
    // over.
    Gathered gather_record();
    // For a record of `length` bytes whose `carried_` bytes run to the end
    // of the file: PastEnd when htslib would make room for all of it first
    // (gigabytes, for a damaged length), else Stuck.
    [[nodiscard]] Gathered cut_short(std::size_t length) const;
    // Moves on to the next piece; false when there is none.
    bool next_piece();

    BgzfPieces pieces_;
    int references_;
    std::uint64_t start_;  // the virtual offset of the first record
    const BgzfPiece* piece_ = nullptr;
    std::size_t offset_ = 0;             // in the piece's data, of the next unread byte
    std::size_t first_offset_;           // of the first record in the first piece
    bool started_ = false;               // a piece was handed out
    std::vector<std::uint8_t> carried_;  // a record that goes on into the next pieces
    // The virtual offset of the record being read: found when the record
    // starts in an earlier piece, else from `record_` when needed.
    std::uint64_t at_ = 0;
    bool record_in_piece_ = false;  // `record_` lies in the current piece
    const std::uint8_t* record_ = nullptr;
    std::size_t record_length_ = 0;
    bool done_ = false;
};

}  // namespace tessaly::bamstream

#include "transcript/md_split.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tessaly::transcript {
namespace {

bool is_base(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads an MD text ([0-9]+(([A-Z]|\^[A-Z]+)[0-9]+)*) from the left, one
// reference base run at a time.
class MdCursor {
public:
    explicit MdCursor(std::string_view md) : md_(md) { read_matches(); }

    // Takes up to `wanted` aligned bases: a run of matches, or one
    // mismatched base. False when a deletion or the end comes first.
    bool take(std::uint32_t wanted, CigarKind& kind, std::uint32_t& length) {
        if (!valid_ || deleted_left_ > 0) return false;
        if (matches_ > 0) {
            kind = CigarKind::SequenceMatch;
            length = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, matches_));
            matches_ -= length;
            return true;
        }
        if (at_ < md_.size() && is_base(md_[at_])) {
            ++at_;
            read_matches();
            kind = CigarKind::Mismatch;
            length = 1;
            return true;
        }
        return false;
    }

    // Takes `length` deleted bases ("^" and the bases; adjacent deletions
    // may share one "^").
    bool take_deletion(std::uint32_t length) {
        if (!valid_) return false;
        if (deleted_left_ == 0) {
            if (matches_ > 0 || at_ >= md_.size() || md_[at_] != '^') return false;
            const std::size_t first = ++at_;
            while (at_ < md_.size() && is_base(md_[at_])) ++at_;
            deleted_left_ = at_ - first;
            read_matches();
        }
        if (deleted_left_ < length) return false;
        deleted_left_ -= length;
        return true;
    }

    [[nodiscard]] bool done() const { return valid_ && matches_ == 0 && deleted_left_ == 0 && at_ == md_.size(); }

private:
    // The number of matches that follows; none written counts as 0.
    void read_matches() {
        const char* begin = md_.data() + at_;
        const char* end = md_.data() + md_.size();
        const auto [ptr, ec] = std::from_chars(begin, end, matches_);
        if (ec == std::errc::result_out_of_range) valid_ = false;
        if (ec != std::errc{}) matches_ = 0;
        at_ = static_cast<std::size_t>(ptr - md_.data());
    }

    std::string_view md_;
    std::size_t at_ = 0;
    std::uint64_t matches_ = 0;     // matches left in the current run
    std::size_t deleted_left_ = 0;  // bases left in the current deletion
    bool valid_ = true;
};

bool consumes_md(CigarKind kind) {
    return kind == CigarKind::Match || kind == CigarKind::SequenceMatch || kind == CigarKind::Mismatch;
}

}  // namespace

bool split_matches_by_md(const std::vector<CigarOp>& ops, std::string_view md, std::vector<CigarOp>& out) {
    out.clear();
    MdCursor cursor(md);
    for (const auto& op : ops) {
        if (op.kind == CigarKind::Deletion) {
            if (!cursor.take_deletion(op.length)) return false;
            out.push_back(op);
            continue;
        }
        if (!consumes_md(op.kind)) {
            out.push_back(op);
            continue;
        }
        // "=" and "X" operations keep their kind but use up their bases.
        const std::size_t first_run = out.size();
        for (std::uint32_t left = op.length; left > 0;) {
            CigarKind kind{};
            std::uint32_t length = 0;
            if (!cursor.take(left, kind, length)) return false;
            left -= length;
            if (op.kind != CigarKind::Match) continue;
            if (out.size() > first_run && out.back().kind == kind)
                out.back().length += length;
            else
                out.push_back(CigarOp{kind, length});
        }
        if (op.kind != CigarKind::Match) out.push_back(op);
    }
    return cursor.done();
}

}  // namespace tessaly::transcript

#include "gff/reader.hpp"

namespace tessaly::gff {

struct Reader::State {
    std::unique_ptr<ByteSource> source;
    std::string error;
};
struct Records::Pattern {};

Reader::Reader(std::unique_ptr<ByteSource> source) : state_(std::make_unique<State>()) {
    state_->source = std::move(source);
}
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Records Reader::records() { return Records(*state_); }

Records::Records(Reader::State& state) : state_(&state) {}
Records::~Records() = default;
Records::Records(Records&&) noexcept = default;
Records& Records::operator=(Records&&) noexcept = default;
RowStatus Records::read_row(Record&) { return RowStatus::End; }
void Records::parse_attributes(Record&) {}
RowStatus Records::next(Record& r) { return read_row(r); }
const std::string& Records::stream_error() const { return state_->error; }
std::uint64_t Records::line_number() const { return 0; }

std::optional<std::string_view> Record::first_value(std::string_view) const { return std::nullopt; }
std::vector<std::string_view> Record::values(std::string_view) const { return {}; }

}  // namespace tessaly::gff
